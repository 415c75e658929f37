#pragma once
// Entry points of the NOLV350 terminal library's messaging interface: served with our own
// terminal when one is there, handed to libNOLV350 when its terminal is.
#include <cstdint>

namespace qm {

using MsgArg = std::intptr_t;   // passed on unchanged; its meaning is the vendor's

int cominit(std::int32_t a, std::int32_t b);
int txtdbf(MsgArg a, MsgArg b, MsgArg c, MsgArg d, MsgArg e);
int wSend(const char* a_table, const char* b_table, const char* mid, const char* message, const char* machine,
          std::int32_t x, std::int32_t link, std::int32_t port, std::int16_t finish, std::int32_t y);
int wReceive(const char* a_table, const char* b_table, const char* message, const char* machine, std::int32_t x,
             std::int32_t link, std::int32_t port, std::int16_t finish, std::int32_t y);
int LastErrorMsg(char* buffer, std::int32_t max_length, std::int32_t link, std::int32_t port);
int wRegister(std::int32_t link, std::int32_t port);
int wOnlineno(std::int32_t link, std::int32_t port, MsgArg c, MsgArg d);
int wSendp(const char* mid, const char* message, const char* machine, std::int32_t x, std::int32_t link,
           std::int32_t port, std::int16_t finish, std::int32_t y);
int Rece_no(const char* path, std::int32_t link, std::int32_t port, std::int32_t x);
int wCheck(MsgArg a, const char* path, MsgArg c, MsgArg d, MsgArg e, MsgArg f);

} // namespace qm

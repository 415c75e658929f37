#pragma once
// Legacy link of the older terminals: discovery, greeting, and the byte stream over the
// USB pipes or over serial packets ("g", 0, kind, length LE, sequence, sum, payload).
#include "handheld/core/link_state.h"

#include <cstdint>
#include <vector>

namespace qm {

constexpr int kLegacyPayloadMax = 256;
constexpr int kLegacyPacketHead = 7;

// -1 no legacy terminal; 0 legacy terminal on USB; n > 0 serial port n (legacy, or an
// ESC terminal when it leaves the protocol mode at 255). Sets the protocol mode.
int legacy_find_device();
// "g" CR LF, 16 bytes back: 0 "I'm V6Q3", 55 first byte "2", -1 otherwise.
int legacy_greet(LinkHandle read, LinkHandle write);
// 1 opened, 0 none.
int legacy_open_link(LinkHandle* read, LinkHandle* write);
void legacy_close_link(LinkHandle* read, LinkHandle* write);
// Byte stream send / receive: serial packets unless the protocol mode is 0 (USB pipes).
// 1 ok, 0 failure. On serial the read and write handle are the same port.
int legacy_send(LinkHandle write, const void* bytes, int count, int* sent);
int legacy_receive(LinkHandle read, void* buffer, int count, int* got);

// Builds one serial data packet (sequence 1..254) and the acknowledgement packet.
std::vector<std::uint8_t> legacy_data_packet(const std::uint8_t* payload, int n, int sequence);
extern const std::uint8_t kLegacyAckPacket[7];

} // namespace qm

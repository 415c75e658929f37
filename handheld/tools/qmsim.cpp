// qmsim: a simulated handheld terminal for trying the library without one.
//   qmsim [--legacy | --boot-loader] [--no-serial] [--paced] [--usb SOCKET] [--version TEXT] [--record FILE]
// --paced: the serial line carries bytes at the rate set on it, as a real line does.
// Prints the serial device path to put in the port map (QM5100_PORTS="1=<path>") and
// runs until stdin closes or it gets SIGINT/SIGTERM; with --record, writes every byte
// seen (direction, byte, baud) when it ends.
#include "handheld/sim/simulator.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t stop_requested = 0;
void on_signal(int)
{
    stop_requested = 1;
}
} // namespace

int main(int argc, char** argv)
{
    bool legacy = false;
    bool boot_loader = false;
    bool serial = true;
    bool paced = false;
    std::string usb, version, record;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--legacy")
            legacy = true;
        else if (a == "--boot-loader")
            boot_loader = true;
        else if (a == "--no-serial")
            serial = false;
        else if (a == "--paced")
            paced = true;
        else if (a == "--usb" && i + 1 < argc)
            usb = argv[++i];
        else if (a == "--version" && i + 1 < argc)
            version = argv[++i];
        else if (a == "--record" && i + 1 < argc)
            record = argv[++i];
        else {
            std::fprintf(stderr, "usage: qmsim [--legacy | --boot-loader] [--no-serial] [--paced] [--usb SOCKET] [--version TEXT] [--record FILE]\n");
            return 2;
        }
    }
    // Before the device path is printed, so a caller that read it may stop us at once. Without
    // SA_RESTART, so that the signal ends the wait in read() below (std::signal restarts it).
    struct sigaction stop {};
    stop.sa_handler = on_signal;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = 0;
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    // The simulator's threads must never take the signal (the main thread would go on waiting):
    // block it before they start, and let it in only while the main thread waits in ppoll.
    sigset_t stop_signals, wait_mask;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, &wait_mask);
    sigdelset(&wait_mask, SIGINT);
    sigdelset(&wait_mask, SIGTERM);
    qmsim::Simulator sim(boot_loader ? qmsim::TerminalKind::BootLoader
                         : legacy    ? qmsim::TerminalKind::Legacy
                                     : qmsim::TerminalKind::Esc);
    if (!version.empty())
        sim.terminal().version = version;
    sim.terminal().paced = paced;
    if (serial) {
        std::string path = sim.start_serial();
        if (path.empty()) {
            std::fprintf(stderr, "qmsim: no pseudo-terminal\n");
            return 1;
        }
        std::printf("serial %s\n", path.c_str());
    }
    if (!usb.empty()) {
        if (!sim.start_usb(usb)) {
            std::fprintf(stderr, "qmsim: cannot listen on %s\n", usb.c_str());
            return 1;
        }
        std::printf("usb %s\n", usb.c_str());
    }
    std::fflush(stdout);
    char buf[256];
    while (!stop_requested) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::ppoll(&input, 1, nullptr, &wait_mask) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n == 0 || (n < 0 && errno != EINTR))
            break;
    }
    sim.stop();
    if (!record.empty()) {
        if (FILE* f = std::fopen(record.c_str(), "w")) {
            for (const auto& r : sim.terminal().serial_records())
                std::fprintf(f, "%s %02X %d%s\n", r.dir == qmsim::Dir::ToTerminal ? ">" : "<", r.byte, r.baud,
                             r.even_parity ? " E" : " N");
            std::fclose(f);
        }
    }
    return 0;
}

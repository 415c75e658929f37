// handheld_transfer [--records N]: a dBASE table (8900 records of 121 bytes, about 1 MB, by default)
// down to the simulated terminal and back up through a pseudo-terminal at 115200 baud. The
// simulator paces its line at that rate with even parity (11 bits a character: 10,473 bytes per
// second), so the figures are the real share of the line rate the protocol reaches, and the share
// of the bytes on the line that are file data.
#include "bench/options.h"
#include "handheld/core/esc_transfer.h"
#include "handheld/core/link_state.h"
#include "handheld/core/outcome_log.h"
#include "handheld/core/serial_link.h"
#include "handheld/core/usb_link.h"
#include "handheld/dbase/dbf_table.h"
#include "handheld/sim/simulator.h"

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

constexpr double kLineBytesPerSecond = 115200.0 / 11.0; // start, 8 data, even parity, stop

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void report(const char* what, std::size_t size, double seconds, qmsim::SimTerminal& term)
{
    std::size_t to = 0, from = 0;
    for (const auto& r : term.serial_records()) (r.dir == qmsim::Dir::ToTerminal ? to : from) += 1;
    const double rate = size / seconds;
    std::printf("%-9s %8zu bytes  %6.2f s  %8.0f B/s  %6.1f%% of the line's 10473 B/s  file data share of the line %5.1f%%\n", what, size,
                seconds, rate, 100.0 * rate / kLineBytesPerSecond, 100.0 * size / double(to + from));
}

}  // namespace

int main(int argc, char** argv)
{
    int records = 8900;
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    ravik::bench::BenchArgs("handheld_transfer").number("--records", records).parse(args);
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("handheld_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    qm::set_module_directory(dir.string());
    std::ofstream(dir / "QM5100.ini") << "[ProgressBar]\nAutoShow=0\n";

    const std::string table = (dir / "data.dbf").string();
    {
        auto t = dbase::DbfTable::create(table, {{"TZH", 'C', 10, 0}, {"HM", 'C', 40, 0}, {"DZ", 'C', 50, 0},
                                                 {"SYXD", 'N', 10, 1}, {"BYXD", 'N', 10, 1}});
        for (int i = 0; i < records; ++i)
            t.append(t.newRecord()
                         .set("TZH", std::to_string(100000 + i))
                         .set("HM", "customer " + std::to_string(i))
                         .set("DZ", "street " + std::to_string(i % 97) + " no. " + std::to_string(i))
                         .setNumber("SYXD", i * 1.5)
                         .setNumber("BYXD", -1));
    }
    const std::string content = slurp(table);

    qmsim::Simulator sim(qmsim::TerminalKind::Esc);
    const std::string pty = sim.start_serial();
    if (pty.empty()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    sim.terminal().paced = true;
    qm::set_port_map_override(qm::PortMap{{{1, pty}}});
    qm::set_usb_backend_override(qm::make_null_usb_backend());
    qm::protocol_state().protocol_mode = qm::kEscProtocol;

    using clock = std::chrono::steady_clock;
    sim.terminal().clear_records();
    auto start = clock::now();
    int down = qm::download_com(1, table.c_str());
    double seconds = std::chrono::duration<double>(clock::now() - start).count();
    if (down != 1) {
        std::fprintf(stderr, "download failed: %d\n", down);
        return 1;
    }
    report("download", content.size(), seconds, sim.terminal());

    const std::string back = (dir / "back.dbf").string();
    sim.terminal().clear_records();
    start = clock::now();
    int up = qm::upload_com_packed(1, "data.dbf", back.c_str(), 0, 0, 4096, 0);
    seconds = std::chrono::duration<double>(clock::now() - start).count();
    if (up != 1 || slurp(back) != content) {
        std::fprintf(stderr, "upload failed: %d\n", up);
        return 1;
    }
    report("upload j", content.size(), seconds, sim.terminal());

    sim.stop();
    fs::remove_all(dir);
    return 0;
}

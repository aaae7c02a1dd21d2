// Listing the serial ports with ten USB adapters plugged in (mocked with umockdev), and
// 查找实验仪 over four ports where nothing answers. Runs itself again under umockdev's preload
// library when started without it.
#include "ports/found_ports.h"
#include "link/link_thread.h"
#include "ports/port_probe.h"
#include "support/mock_serial_adapters.h"

#include <benchmark/benchmark.h>
#include <umockdev.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

void ListTenAdapters(benchmark::State& state)
{
    MockSerialAdapters bus;
    for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(i);
        bus.plug({.tty = "ttyUSB" + n, .serial = "A5028" + n, .socket = "1-" + std::to_string(i + 2),
                  .byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A5028" + n + "-if00-port0"});
    }
    bus.addOnBoard("ttyS0", 4);
    for (int i = 1; i < 32; ++i)
        bus.addOnBoard("ttyS" + std::to_string(i), 0); // the kernel's placeholders
    size_t found = 0;
    for (auto _ : state) {
        const std::vector<FoundPort> ports = FindSerialPorts();
        found = ports.size();
        benchmark::DoNotOptimize(ports.data());
    }
    state.counters["ports"] = double(found);
    if (found != 11)
        state.SkipWithError("the mocked adapters were not all found");
}
BENCHMARK(ListTenAdapters)->Unit(benchmark::kMillisecond);

// 查找实验仪 from the button to its end, over four ports nobody answers on.
void SearchFourSilentPorts(benchmark::State& state)
{
    std::vector<int> fds;
    std::vector<std::string> devices;
    for (int i = 0; i < 4; ++i) {
        int master = -1, slave = -1;
        char name[128] = {};
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&master, &slave, name, &raw, nullptr) != 0) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        fds.push_back(master);
        fds.push_back(slave);
        devices.push_back(name);
    }
    // The link thread the search runs on, its link not connected.
    BoxLink link;
    LinkThread linkThread(link, [](std::function<void()> done) { done(); });
    for (auto _ : state) {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        PortSearch::Events events;
        events.finished = [&](int) {
            std::lock_guard<std::mutex> g(lock);
            finished = true;
            done.notify_all();
        };
        PortSearch search(linkThread, devices, events);
        std::unique_lock<std::mutex> g(lock);
        done.wait(g, [&] { return finished; });
    }
    for (int fd : fds)
        ::close(fd);
}
BENCHMARK(SearchFourSilentPorts)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (!umockdev_in_mock_environment() && !std::getenv("TOLMERA_BENCH_REEXEC")) {
        setenv("LD_PRELOAD", UMOCKDEV_PRELOAD, 1);
        setenv("TOLMERA_BENCH_REEXEC", "1", 1);
        execv("/proc/self/exe", argv);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

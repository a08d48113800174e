// veloxsim in real time: started as a program, spoken to over its
// pseudo-terminal like a serial device, ended by the run or by a signal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "unit/sim_test_support.h"

namespace velox::sim::testing {
namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

// A veloxsim process with its standard output on a pipe.
class VeloxSim {
public:
    explicit VeloxSim(std::vector<std::string> args)
    {
        // Everything the child needs is made before the fork: a child of a
        // threaded process may not allocate.
        const std::string program = std::string(VELOX_BUILD_DIR) + "/sim/veloxsim";
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (::pipe(out) != 0) return;
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) {
            // Ends with a test process that dies without its destructors.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(126);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        if (m_pid < 0) {
            ::close(out[0]);
            return;
        }
        m_out = out[0];
    }
    ~VeloxSim()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) ::close(m_out);
    }

    // The next line of output, waiting at most limitMs.
    std::string Line(int limitMs = 5000)
    {
        const auto end = Steady::now() + std::chrono::milliseconds(limitMs);
        for (;;) {
            const size_t nl = m_buffer.find('\n');
            if (nl != std::string::npos) {
                std::string line = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Steady::now()).count();
            pollfd pfd{m_out, POLLIN, 0};
            if (left <= 0 || ::poll(&pfd, 1, int(left)) <= 0) return {};
            char chunk[512];
            const ssize_t n = ::read(m_out, chunk, sizeof chunk);
            if (n <= 0) return {};
            m_buffer.append(chunk, size_t(n));
        }
    }

    // The exit status, waiting at most limitMs; -1 when it has not ended.
    int Wait(int limitMs = 5000)
    {
        if (m_pid <= 0) return -1;  // waitpid(-1) would take any child
        const auto end = Steady::now() + std::chrono::milliseconds(limitMs);
        while (Steady::now() < end) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            ::usleep(1000);
        }
        return -1;
    }

    void Signal(int sig)
    {
        if (m_pid > 0) ::kill(m_pid, sig);  // kill(-1) would signal every process
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_buffer;
};

// The host's end of the terminal, raw, at a chosen rate.
class Terminal {
public:
    Terminal(const std::string& path, speed_t speed)
    {
        m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        termios t{};
        ::tcgetattr(m_fd, &t);
        ::cfmakeraw(&t);
        ::cfsetispeed(&t, speed);
        ::cfsetospeed(&t, speed);
        ::tcsetattr(m_fd, TCSANOW, &t);
    }
    ~Terminal() { Close(); }
    void Close()
    {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    bool IsOpen() const { return m_fd >= 0; }

    Bytes Send(const Bytes& frame, size_t expect = 1, int limitMs = 3000)
    {
        EXPECT_EQ(::write(m_fd, frame.data(), frame.size()), ssize_t(frame.size()));
        return Receive(expect, limitMs);
    }

    Bytes Receive(size_t expect, int limitMs = 3000)
    {
        Bytes got;
        const auto end = Steady::now() + std::chrono::milliseconds(limitMs);
        while (got.size() < expect) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Steady::now()).count();
            pollfd pfd{m_fd, POLLIN, 0};
            if (left <= 0 || ::poll(&pfd, 1, int(left)) <= 0) break;
            uint8_t chunk[600];
            const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            if (n <= 0) break;
            got.insert(got.end(), chunk, chunk + n);
        }
        return got;
    }

private:
    int m_fd = -1;
};

class VeloxSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(std::string(VELOX_BUILD_DIR) + "/sim/veloxsim")) << "veloxsim is not built";
        m_dir = fs::temp_directory_path() / ("veloxsim_test_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Path(const char* name) const { return (m_dir / name).string(); }

    fs::path m_dir;
};

TEST_F(VeloxSimTest, ServesAnOl7270UploadOverItsTerminalAndReportsTheMemory)
{
    const Bytes image = Pattern(600, 21);
    {
        std::ofstream out(Path("image.bin"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    }
    VeloxSim sim({"--type", "OL7270", "--once", "--erase-ms", "30", "--write-ms", "5", "--restart-ms", "150",
                  "--memory-out", Path("memory.bin"), "--expect", Path("image.bin")});
    const std::string path = sim.Line();
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;

    Terminal loader(path, B57600);
    ASSERT_EQ(loader.Send({0x00}), Bytes{0xB5});
    ASSERT_EQ(loader.Send(Pattern(32)), Bytes{0x03});
    ASSERT_EQ(loader.Send(Pattern(928)), Bytes{0xAA});
    ASSERT_EQ(loader.Send(Command(0x04), 2), (Bytes{0x06, 0x06}));

    // A full frame of 255 bytes needs about 44 ms on a 57,600 baud line.
    const auto sent = Steady::now();
    ASSERT_EQ(loader.Send(LoggerData(0, image.data(), 250)), Bytes{0x06});
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - sent).count();
    EXPECT_GE(tookMs, 44);
    EXPECT_LT(tookMs, 200);
    ASSERT_EQ(loader.Send(LoggerData(0xFFFF, image.data() + 250, 250)), Bytes{0x06});
    ASSERT_EQ(loader.Send(LoggerData(0xFFFE, image.data() + 500, 100)), Bytes{0x06});
    ASSERT_EQ(loader.Send(Command(0x02, 0xFFFD)), Bytes{0x06});
    ASSERT_EQ(loader.Send(Command(0x09)), Bytes{0x06});
    loader.Close();

    // The firmware comes up at 38400 baud on the reopened terminal.
    Terminal firmware(path, B38400);
    ASSERT_TRUE(firmware.IsOpen());
    EXPECT_EQ(firmware.Receive(1), Bytes{0x06});
    EXPECT_EQ(firmware.Send(DleClock(24, 12, 2031, 18, 30, 0)), Bytes{0x06});
    firmware.Close();

    // The terminal stays open a few seconds for the host's last reopen.
    Terminal lastOpen(path, B38400);
    EXPECT_TRUE(lastOpen.IsOpen());
    lastOpen.Close();
    EXPECT_EQ(sim.Wait(10000), 0);
    std::vector<std::string> report;
    for (std::string line = sim.Line(); !line.empty(); line = sim.Line()) report.push_back(line);
    EXPECT_EQ(report, (std::vector<std::string>{"frames received: 10",
                                                "memory: 600 bytes written to " + Path("memory.bin"),
                                                "memory equals image"}));
    std::ifstream memory(Path("memory.bin"), std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(memory), {}), image);
}

TEST_F(VeloxSimTest, FaultFromTheCommandLineAndEndBySignal)
{
    VeloxSim sim({"--type", "DA6140", "--fault", "wrong-first-byte=0x00"});
    const std::string path = sim.Line();
    ASSERT_FALSE(path.empty());
    Terminal host(path, B115200);
    EXPECT_EQ(host.Send({0x00}), Bytes{0x00});  // the handheld loader takes any rate; the fault answers 0x00
    EXPECT_TRUE(host.Send(Pattern(32), 1, 300).empty());

    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(), 0);
    EXPECT_EQ(sim.Line(), "frames received: 2");
}

TEST_F(VeloxSimTest, LoggerLoaderIgnoresAHostAtAnotherRate)
{
    VeloxSim sim({"--type", "OL9380_SUB"});
    const std::string path = sim.Line();
    ASSERT_FALSE(path.empty());
    Terminal host(path, B115200);
    EXPECT_TRUE(host.Send({0x00}, 1, 300).empty());
    sim.Signal(SIGINT);
    EXPECT_EQ(sim.Wait(), 1);
    EXPECT_EQ(sim.Line(), "frames received: 0");
    const std::string error = sim.Line();
    EXPECT_NE(error.find("protocol error: byte 0x00 sent at 115200 baud"), std::string::npos) << error;
}

// Option numbers read as the help says, decimal or 0x hex, as the fault texts
// are: a leading zero does not make 0213 octal.
TEST_F(VeloxSimTest, OptionNumbersWithALeadingZeroAreDecimal)
{
    VeloxSim sim({"--type", "DA6140", "--cpu-id", "0213"});
    const std::string path = sim.Line();
    ASSERT_FALSE(path.empty());
    Terminal host(path, B115200);
    EXPECT_EQ(host.Send({0x00}), Bytes{0xD5});
    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(), 0);

    VeloxSim negative({"--type", "OL9380_SUB", "--serial", "-1"});
    EXPECT_EQ(negative.Wait(), 2);
}

TEST(VeloxSimOptions, RefusesAnUnknownTypeAndABadFault)
{
    VeloxSim unknown({"--type", "XX0000"});
    EXPECT_NE(unknown.Wait(), 0);
    VeloxSim badFault({"--type", "OL7270", "--fault", "nak:data:0"});
    EXPECT_EQ(badFault.Wait(), 2);
    EXPECT_EQ(badFault.Line(200), "");
}

}  // namespace
}  // namespace velox::sim::testing

// PosixSerialPort against real pseudo-terminals, and the opener that picks
// a back end from the port name.
#include "platform/posix_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

#include "serial/serial_port.h"

namespace velox {
namespace {

using Bytes = std::vector<uint8_t>;
using SteadyClock = std::chrono::steady_clock;

// The instrument's end of the line: the master side of a pseudo-terminal.
class PtyTest : public ::testing::Test {
protected:
    // The master end plays the instrument. grantpt and unlockpt must come before the slave can be
    // opened, and ptsname names the slave that the port under test opens at 115200 without parity.
    // A failed assertion here skips the test body.
    void SetUp() override
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(m_master, 0);
        ASSERT_EQ(::grantpt(m_master), 0);
        ASSERT_EQ(::unlockpt(m_master), 0);
        m_slavePath = ::ptsname(m_master);
        PortOpenResult opened = PosixSerialPort::Open(m_slavePath);
        ASSERT_NE(opened.port, nullptr) << opened.reason;
        port = std::move(opened.port);
        ASSERT_TRUE(port->Configure(115200, NOPARITY));
    }
    void TearDown() override
    {
        // The port is closed before the master; a test may already have closed the master and set
        // it to -1.
        port.reset();
        if (m_master >= 0) ::close(m_master);
    }

    // The whole buffer must go in a single write call; a short write fails the test.
    void MasterWrite(const Bytes& bytes) { ASSERT_EQ(::write(m_master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    // Polls in 50 ms slices until count bytes arrive or the time runs out. It can return fewer on
    // timeout, and more if extra bytes were already waiting in one read.
    Bytes MasterRead(size_t count, int timeoutMs = 2000)
    {
        Bytes got;
        const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
        while (got.size() < count && SteadyClock::now() < deadline) {
            pollfd pfd{m_master, POLLIN, 0};
            if (::poll(&pfd, 1, 50) <= 0) continue;
            uint8_t buffer[4096];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0) got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }
    // Reads from the port until count bytes have come or the time is up.
    Bytes PortRead(size_t count)
    {
        Bytes got;
        const auto deadline = SteadyClock::now() + std::chrono::seconds(2);
        while (got.size() < count && SteadyClock::now() < deadline) {
            // WaitForInput takes microseconds (30,000 waits about 30 ms below), so each pass waits
            // at most 50 ms.
            if (!port->WaitForInput(50'000)) continue;
            uint8_t buffer[4096];
            // Read returns the number of bytes taken, 0 when nothing is queued, so an empty pass
            // adds nothing.
            got.insert(got.end(), buffer, buffer + port->Read(buffer, sizeof buffer));
        }
        return got;
    }

    // The port under test, used through the SerialPort interface; m_master is the master
    // descriptor and is -1 once closed.
    std::unique_ptr<SerialPort> port;
    int m_master = -1;
    std::string m_slavePath;
};

Bytes EveryByteValue()
{
    // Each value from 0 to 255 appears once, so any translated, dropped or inserted byte changes
    // the comparison.
    Bytes all(256);
    std::iota(all.begin(), all.end(), 0);
    return all;
}

TEST_F(PtyTest, EveryByteValuePassesUnchangedBothWays)
{
    // Raw mode: no CR/LF translation, no XON/XOFF, no signals, no echo.
    const Bytes all = EveryByteValue();
    MasterWrite(all);
    EXPECT_EQ(PortRead(all.size()), all);

    EXPECT_EQ(port->Write(all.data(), all.size()), all.size());
    EXPECT_EQ(MasterRead(all.size()), all);
    // After a write, nothing may be queued on the port's side, which would happen if the line
    // echoed.
    EXPECT_EQ(port->QueuedInput(), 0u);  // nothing echoed back
}

TEST_F(PtyTest, QueuedInputCountsWhatHasArrived)
{
    MasterWrite({1, 2, 3, 4, 5, 6, 7});
    ASSERT_TRUE(port->WaitForInput(1'000'000));
    const auto deadline = SteadyClock::now() + std::chrono::seconds(1);
    while (port->QueuedInput() < 7 && SteadyClock::now() < deadline) port->WaitForInput(1000);
    EXPECT_EQ(port->QueuedInput(), 7u);
    uint8_t buffer[16];
    // Reading fewer than queued leaves the rest queued, and the count drops from 7 to 4.
    EXPECT_EQ(port->Read(buffer, 3), 3u);
    EXPECT_EQ(port->QueuedInput(), 4u);
    EXPECT_EQ(port->Read(buffer, sizeof buffer), 4u);
    EXPECT_EQ(port->Read(buffer, sizeof buffer), 0u);  // nothing left: no blocking
}

TEST_F(PtyTest, LargeWriteCompletesAgainstASlowReader)
{
    // Far more than the line's buffer holds: the write has to wait for room.
    Bytes image(256 * 1024);
    // The i / 251 term shifts the pattern every 251 bytes, so the data does not repeat every 256
    // bytes and a misplaced chunk shows as a mismatch.
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + i / 251);
    Bytes received;
    // The reader drains the master concurrently with a 10-second limit; the Write call must block
    // until all 256 KiB are taken. join comes before the comparison so received is complete.
    std::thread reader([&] { received = MasterRead(image.size(), 10'000); });
    EXPECT_EQ(port->Write(image.data(), image.size()), image.size());
    reader.join();
    EXPECT_EQ(received, image);
}

TEST_F(PtyTest, WaitForInputKeepsItsTimeAndWakesOnInput)
{
    auto t0 = SteadyClock::now();
    EXPECT_FALSE(port->WaitForInput(30'000));
    auto waited = SteadyClock::now() - t0;
    // The 30 ms wait must take at least 29 ms and return well before 500 ms.
    EXPECT_GE(waited, std::chrono::milliseconds(29));
    EXPECT_LT(waited, std::chrono::milliseconds(500));

    // One byte arrives after 20 ms; the 5-second wait must wake on it within a second.
    std::thread instrument([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        MasterWrite({0x06});
    });
    t0 = SteadyClock::now();
    EXPECT_TRUE(port->WaitForInput(5'000'000));
    EXPECT_LT(SteadyClock::now() - t0, std::chrono::seconds(1));
    instrument.join();
}

TEST_F(PtyTest, WaitForInputOnAHungUpLineStillWaitsItsTime)
{
    // With the far end gone, poll reports at once; the wait must not turn
    // the caller's loop into a spin.
    ::close(m_master);
    // Marked closed so TearDown does not close the descriptor a second time.
    m_master = -1;
    const auto t0 = SteadyClock::now();
    EXPECT_FALSE(port->WaitForInput(40'000));
    // The 40 ms wait must take at least 39 ms.
    EXPECT_GE(SteadyClock::now() - t0, std::chrono::milliseconds(39));
}

TEST_F(PtyTest, SecondOpenIsRefusedAsBusy)
{
    // While the fixture's port holds the slave, a second open must fail with a reason containing
    // "busy".
    PortOpenResult second = PosixSerialPort::Open(m_slavePath);
    EXPECT_EQ(second.port, nullptr);
    EXPECT_NE(second.reason.find("busy"), std::string::npos) << second.reason;

    // Destroying the first port must release the lock, since the third open succeeds.
    port.reset();  // released on close
    PortOpenResult third = PosixSerialPort::Open(m_slavePath);
    EXPECT_NE(third.port, nullptr) << third.reason;
}

TEST_F(PtyTest, ConfigureTakesTheListRatesAndRefusesOthers)
{
    for (uint32_t baud : {9600u, 19200u, 38400u, 57600u, 115200u, 230400u}) {
        EXPECT_TRUE(port->Configure(baud, EVENPARITY)) << baud;
        // BaudRate reports the rate of the last accepted Configure.
        EXPECT_EQ(port->BaudRate(), baud);
    }
    EXPECT_FALSE(port->Configure(12345, NOPARITY));
    EXPECT_FALSE(port->Configure(0, NOPARITY));
    EXPECT_FALSE(port->Configure(9600, 4));  // space parity is not offered
    // Refused configurations leave the last accepted rate, 230400, in place.
    EXPECT_EQ(port->BaudRate(), 230400u);
    port->SetRts(true);  // a pseudo-terminal has no RTS: ignored
    port->SetRts(false);
}

TEST(PosixSerialPortOpen, SaysWhyADeviceDoesNotOpen)
{
    PortOpenResult missing = PosixSerialPort::Open("/dev/ttyVELOX-not-there");
    EXPECT_EQ(missing.port, nullptr);
    EXPECT_NE(missing.reason.find("no such device: /dev/ttyVELOX-not-there"), std::string::npos) << missing.reason;

    // /dev/null exists but is not a terminal, which gives the "not a serial device" reason rather
    // than "no such device".
    PortOpenResult notTty = PosixSerialPort::Open("/dev/null");
    EXPECT_EQ(notTty.port, nullptr);
    EXPECT_NE(notTty.reason.find("not a serial device"), std::string::npos) << notTty.reason;
}

TEST(PosixSerialPortOpen, ReasonsInPlainWords)
{
    struct Case {
        int error;
        const char* group;
        std::vector<const char*> mentions;
    };
    // Each case lists only fragments the reason must contain. For EACCES with a group name, the
    // text must name the group in quotes and the usermod command that joins it.
    const Case cases[] = {
        {ENOENT, "", {"no such device", "/dev/ttyS0"}},
        {EBUSY, "", {"busy", "/dev/ttyS0"}},
        {EACCES, "dialout", {"no permission", "/dev/ttyS0", "\"dialout\"", "join", "usermod -aG dialout"}},
        {EACCES, "", {"no permission", "/dev/ttyS0"}},
        {ENXIO, "", {"not present"}},
        {EIO, "", {"cannot open /dev/ttyS0"}},
    };
    for (const Case& c : cases) {
        const std::string reason = DescribeOpenError(c.error, "/dev/ttyS0", c.group);
        for (const char* word : c.mentions) EXPECT_NE(reason.find(word), std::string::npos) << reason;
    }
}

// ---- the opener picks the back end by the name ---------------------------

class NamedPort final : public SerialPort {
public:
    // Stands in for a port opened through a scheme: it only remembers its name, and Write reports
    // every byte as taken.
    explicit NamedPort(std::string name) : m_name(std::move(name)) {}
    bool Configure(uint32_t, uint8_t) override { return true; }
    uint32_t BaudRate() override { return 9600; }
    void SetRts(bool) override {}
    size_t QueuedInput() override { return 0; }
    size_t Read(uint8_t*, size_t) override { return 0; }
    size_t Write(const uint8_t*, size_t n) override { return n; }
    bool WaitForInput(uint64_t) override { return false; }
    std::string Name() const override { return m_name; }

private:
    std::string m_name;
};

TEST(OpenSerialDevice, RegisteredSchemesGetTheirNamesEverythingElseIsADevice)
{
    std::vector<std::string> asked;
    // The opener hands the handler the full name, scheme prefix included, as the recorded
    // "fake:OL7270" shows.
    RegisterPortScheme("fake", [&asked](const std::string& name) -> PortOpenResult {
        asked.push_back(name);
        return {std::make_unique<NamedPort>(name), {}};
    });

    PortOpenResult model = OpenSerialDevice("fake:OL7270");
    ASSERT_NE(model.port, nullptr);
    EXPECT_EQ(model.port->Name(), "fake:OL7270");
    EXPECT_EQ(asked, (std::vector<std::string>{"fake:OL7270"}));

    // A name without a registered scheme goes to the device opener and gets that opener's reason.
    PortOpenResult device = OpenSerialDevice("/dev/ttyVELOX-not-there");
    EXPECT_EQ(device.port, nullptr);
    EXPECT_NE(device.reason.find("no such device"), std::string::npos);

    PortOpenResult unknown = OpenSerialDevice("nosuch:OL7270");
    EXPECT_EQ(unknown.port, nullptr);
    // An unregistered scheme is refused, and the reason quotes the scheme with its colon.
    EXPECT_NE(unknown.reason.find("\"nosuch:\""), std::string::npos) << unknown.reason;

    // Registering nullptr removes the scheme; the refused open below never reaches the handler, so
    // asked still holds one name.
    RegisterPortScheme("fake", nullptr);
    EXPECT_EQ(OpenSerialDevice("fake:OL7270").port, nullptr);
    EXPECT_EQ(asked.size(), 1u);
}

}  // namespace
}  // namespace velox

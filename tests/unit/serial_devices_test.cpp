/*
 * Checks that FindSerialDevicesUnder lists serial devices under a given root, and that NaturalLess
 * orders names by the value of their digit runs. The fixture builds a small tree in a temporary
 * directory: one-byte files sit in place of device nodes, and relative symlinks under serial/by-id
 * give them stable names. The expected lists show the ordering: stable names whose links resolve
 * come first, then bare ttyUSB nodes that no stable name covers, in natural order.
 */
#include "platform/serial_devices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

namespace velox {
namespace {

namespace fs = std::filesystem;

class SerialDevicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps concurrent test processes apart, and remove_all clears any tree
        // left behind by an earlier run with the same id.
        root = fs::temp_directory_path() / ("velox-dev-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "serial" / "by-id");
    }
    void TearDown() override { fs::remove_all(root); }
    void Node(const std::string& name) { std::ofstream(root / name).put('\0'); }
    void StableName(const std::string& name, const std::string& node)
    {
        // The target is relative to serial/by-id, so "../../ttyUSB2" resolves to root/ttyUSB2, and
        // a node that was never created leaves the link dangling.
        fs::create_symlink(fs::path("../..") / node, root / "serial" / "by-id" / name);
    }
    std::string At(const std::string& name) const { return (root / name).string(); }

    fs::path root;
};

TEST_F(SerialDevicesTest, ListsStableNamesAndUncoveredAdaptersInOrder)
{
    // Of these, only ttyUSB0, ttyUSB3 and ttyUSB10 are expected as bare paths. ttyUSB2 and ttyACM0
    // show up only through their stable names, and ttyS0, tty1 and the digitless ttyUSB are not
    // listed.
    for (const char* n : {"ttyUSB0", "ttyUSB2", "ttyUSB3", "ttyUSB10", "ttyACM0", "ttyS0", "tty1", "ttyUSB"}) Node(n);
    StableName("usb-FTDI_FT232R_USB_UART_A1-if00-port0", "ttyUSB2");
    StableName("usb-Palvermetrik_OL8460-if00", "ttyACM0");
    StableName("usb-gone-if00-port0", "ttyUSB9");  // unplugged: the link dangles

    const std::vector<std::string> expected = {
        At("serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0"),
        At("serial/by-id/usb-Palvermetrik_OL8460-if00"),
        At("ttyUSB0"),
        At("ttyUSB3"),
        At("ttyUSB10"),
    };
    EXPECT_EQ(FindSerialDevicesUnder(root.string()), expected);
}

TEST_F(SerialDevicesTest, NothingFoundIsAnEmptyList)
{
    EXPECT_TRUE(FindSerialDevicesUnder(root.string()).empty());
    // A root that does not exist gives an empty list, not an error.
    EXPECT_TRUE(FindSerialDevicesUnder((root / "absent").string()).empty());
}

TEST(NaturalLess, OrdersNumbersByValue)
{
    std::vector<std::string> names = {"ttyUSB10", "ttyACM1", "ttyUSB2", "ttyUSB02x", "ttyUSB1", "ttyUSB", "ttyUSB100"};
    std::sort(names.begin(), names.end(), NaturalLess);
    // Digit runs compare by value, so "02" ties with "2" and the shorter ttyUSB2 goes first. A
    // bare prefix such as ttyUSB sorts before any numbered name.
    EXPECT_EQ(names, (std::vector<std::string>{"ttyACM1", "ttyUSB", "ttyUSB1", "ttyUSB2", "ttyUSB02x", "ttyUSB10",
                                               "ttyUSB100"}));
    // Equal names must compare false, since std::sort requires a strict weak ordering.
    EXPECT_FALSE(NaturalLess("ttyUSB2", "ttyUSB2"));
}

}  // namespace
}  // namespace velox

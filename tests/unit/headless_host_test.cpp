// The headless host behaves as the window would where the dialog can tell.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialog/controls.h"
#include "platform/clock.h"
#include "platform/headless_host.h"

namespace velox {
namespace {

class HeadlessHostTest : public ::testing::Test {
protected:
    std::vector<std::string> Items(int id)
    {
        std::vector<std::string> items;
        for (int i = 0; i < host.ComboGetCount(id); ++i) items.push_back(host.ComboGetText(id, i));
        return items;
    }
    VirtualClock clock;
    HeadlessHost host{clock};
};

TEST_F(HeadlessHostTest, SortedListsSortTheirResourceEntries)
{
    EXPECT_EQ(Items(IDC_BLOCKSIZE), (std::vector<std::string>{"2048", "256"}));
    // Unsorted lists keep the resource order.
    EXPECT_EQ(Items(IDC_DEVICETYPE), (std::vector<std::string>{"OL7270", "DA6140"}));
    EXPECT_EQ(Items(IDC_BAUDRATE), (std::vector<std::string>{"9600", "19200", "38400", "57600", "115200"}));
    EXPECT_EQ(host.ComboAddString(IDC_BLOCKSIZE, "1024"), 0);
    EXPECT_EQ(Items(IDC_BLOCKSIZE), (std::vector<std::string>{"1024", "2048", "256"}));
}

TEST_F(HeadlessHostTest, ControlsStartAsTheResourceSays)
{
    EXPECT_FALSE(host.IsItemEnabled(IDC_UPLOAD));
    EXPECT_FALSE(host.IsItemEnabled(IDC_USB));
    EXPECT_FALSE(host.IsItemVisible(IDC_SIMULATE_FLASH));
    EXPECT_TRUE(host.IsItemEnabled(IDC_FILESELECT));
    EXPECT_EQ(host.GetItemText(IDCANCEL_BUTTON), "Abbrechen");
    EXPECT_EQ(host.WindowTitle(), "VELOXload-Softwaretransfer");
}

TEST_F(HeadlessHostTest, DisabledOrHiddenControlsTakeNoInput)
{
    EXPECT_FALSE(host.Click(IDC_UPLOAD));
    EXPECT_FALSE(host.Click(IDC_SIMULATE_FLASH));  // hidden
    EXPECT_FALSE(host.GetCheck(IDC_SIMULATE_FLASH));
    EXPECT_FALSE(host.SelectComboEntry(IDC_BLOCKSIZE, 1));
    EXPECT_EQ(host.ComboGetCurSel(IDC_BLOCKSIZE), -1);
    host.EnableItem(IDC_BLOCKSIZE, true);
    EXPECT_TRUE(host.SelectComboEntry(IDC_BLOCKSIZE, 1));
    EXPECT_EQ(host.GetItemText(IDC_BLOCKSIZE), "256");
}

TEST_F(HeadlessHostTest, RadioClickChecksOneButtonOfItsGroup)
{
    EXPECT_TRUE(host.Click(IDC_ENGLISH));
    EXPECT_TRUE(host.GetCheck(IDC_ENGLISH));
    EXPECT_TRUE(host.Click(IDC_DEUTSCH));
    EXPECT_TRUE(host.GetCheck(IDC_DEUTSCH));
    EXPECT_FALSE(host.GetCheck(IDC_ENGLISH));
    // The other group is untouched.
    host.SetCheck(IDC_RS232, true);
    EXPECT_TRUE(host.Click(IDC_ENGLISH));
    EXPECT_TRUE(host.GetCheck(IDC_RS232));
}

TEST_F(HeadlessHostTest, RunUntilKeepsItsTimeLimitWhileWorkKeepsComing)
{
    // Work that is always waiting (a timer step that outlasts its period, a
    // message that queues the next one) must not carry the loop past its limit.
    constexpr uint64_t kStepMs = 10;
    constexpr int kGiveUpAfter = 1000;  // ends the work if the limit is not kept
    int steps = 0;
    std::function<void()> step = [&] {
        clock.SleepMs(kStepMs);
        if (++steps < kGiveUpAfter) host.Post(step);
    };
    host.Post(step);
    const uint64_t start = clock.NowMs();
    EXPECT_FALSE(host.RunUntil([] { return false; }, 100));
    EXPECT_GE(clock.NowMs() - start, 100u);
    EXPECT_LE(clock.NowMs() - start, 100u + kStepMs);
}

}  // namespace
}  // namespace velox

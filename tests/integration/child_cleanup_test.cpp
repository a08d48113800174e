// The programs a test starts end with the test process, even when it dies
// without running its destructors (a crash, a kill by the test runner's
// time limit): a simulator left behind would hold its terminal for good.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "integration/child_process.h"

namespace velox::itest {
namespace {

using namespace std::chrono_literals;

// True once the process is gone or only a zombie waiting for its new parent.
bool Ended(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z' ||
           text[close + 2] == 'X';
}

TEST(ChildCleanup, ABackgroundChildEndsWhenItsTestProcessDies)
{
    int pidPipe[2];
    ASSERT_EQ(pipe(pidPipe), 0);
    const pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        // A test process that starts a long-running child and dies at once.
        close(pidPipe[0]);
        auto* child = new BackgroundChild(ChildLaunch{{"/bin/sleep", "60"}, {}, {}});
        const pid_t pid = child->Started() ? child->Pid() : -1;
        [[maybe_unused]] ssize_t n = write(pidPipe[1], &pid, sizeof pid);
        _exit(0);
    }
    close(pidPipe[1]);
    pid_t grandchild = -1;
    const ssize_t n = read(pidPipe[0], &grandchild, sizeof grandchild);
    close(pidPipe[0]);
    waitpid(test, nullptr, 0);
    ASSERT_EQ(n, ssize_t(sizeof grandchild));
    ASSERT_GT(grandchild, 0);

    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!Ended(grandchild) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    const bool ended = Ended(grandchild);
    if (!ended) kill(grandchild, SIGKILL);
    EXPECT_TRUE(ended) << "the child outlived the process that started it";
}

}  // namespace
}  // namespace velox::itest

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace brelo::wintest {
namespace {

struct JobCase {
    const wchar_t* mode;
    bool childEndsWithParent;
};

// The helper stands for the recorder: it starts a child as the recorder starts an encoder and is
// then killed, which no handler of its own can see.
TEST(ChildProcesses, AnAdoptedChildEndsWhenItsParentIsKilled) {
    const JobCase cases[] = {{L"start-child adopt", true}, {L"start-child keep", false}};
    for (const JobCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.childEndsWithParent ? "adopted" : "not adopted"));
        HelperProcess parent(c.mode);
        ASSERT_TRUE(parent.started());
        const std::string pid = parent.readLine();
        ASSERT_FALSE(pid.empty());
        const HANDLE child = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE,
                                         static_cast<DWORD>(std::stoul(pid)));
        ASSERT_NE(child, nullptr);
        ASSERT_EQ(WaitForSingleObject(child, 0), WAIT_TIMEOUT) << "the child runs";

        parent.kill();
        if (c.childEndsWithParent) {
            EXPECT_EQ(WaitForSingleObject(child, 60000), WAIT_OBJECT_0);
        } else {
            // The system has handled the parent's end: the child lives on by itself.
            EXPECT_EQ(WaitForSingleObject(child, 0), WAIT_TIMEOUT);
        }
        TerminateProcess(child, 9);
        WaitForSingleObject(child, INFINITE);
        CloseHandle(child);
    }
}

} // namespace
} // namespace brelo::wintest

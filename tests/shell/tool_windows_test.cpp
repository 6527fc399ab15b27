/*
 * Checks DecideToolWindowOpen, which decides what happens when the converter or the audio recorder
 * is requested. It takes a mark flag and whether each window is open. With no window open, the
 * result is to create the window, even if the mark is still set. If the requested window is open,
 * that window is raised. If the other tool is open, the other tool is raised instead, and the
 * third field is set.
 */
#include "shell/tool_windows.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

// One row per situation: a label for the trace, the requested window, the mark, whether the
// converter and the recorder are open, and the expected action.
struct GuardCase {
    const char* what;
    ToolWindow requested;
    bool mark, converter, recorder;
    ToolWindowAction expected;
};

TEST(ToolWindowGuard, OneToolWindowAtATime) {
    using W = ToolWindow;
    const ToolWindowAction create{true, std::nullopt, false};
    const GuardCase cases[] = {
        {"converter, nothing open", W::Converter, false, false, false, create},
        {"recorder, nothing open", W::AudioRecorder, false, false, false, create},
        {"converter again: raised only",
         W::Converter,
         true,
         true,
         false,
         {false, W::Converter, false}},
        {"recorder again: raised only",
         W::AudioRecorder,
         true,
         false,
         true,
         {false, W::AudioRecorder, false}},
        {"recorder while converting",
         W::AudioRecorder,
         true,
         true,
         false,
         {false, W::Converter, true}},
        {"converter while recording",
         W::Converter,
         true,
         false,
         true,
         {false, W::AudioRecorder, true}},
        {"after the converter closed", W::AudioRecorder, false, false, false, create},
        {"a mark left by a window that is gone", W::Converter, true, false, false, create},
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecideToolWindowOpen(c.requested, c.mark, c.converter, c.recorder), c.expected);
    }
}

}  // namespace
}  // namespace vz

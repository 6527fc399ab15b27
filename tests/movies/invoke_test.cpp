/*
 * Checks the one-line text form of invoke requests. It covers the exact string BuildInvokeRequest
 * writes and shows that ParseInvokeRequest gives back the same name and arguments even for awkward
 * texts. It also checks that texts which are not requests parse to an empty result, and that
 * requests written by hand with white space and unknown argument kinds still read.
 */
#include "movies/invoke.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

using A = InvokeArgument;

// The form is fixed: returntype is xml, an arguments element is written even when empty, strings
// go in string tags and numbers in number tags, and there is no white space between tags.
TEST(InvokeRequest, BuildsTheOneLineForm) {
    EXPECT_EQ(BuildInvokeRequest("SetFlashMonitoringEnabled", {A::String("1")}),
              "<invoke name=\"SetFlashMonitoringEnabled\" "
              "returntype=\"xml\"><arguments><string>1</string>"
              "</arguments></invoke>");
    EXPECT_EQ(BuildInvokeRequest("CallMeFromApplication",
                                 {A::String("0:00:05"), A::String("0:01:00"), A::Number(8)}),
              "<invoke name=\"CallMeFromApplication\" "
              "returntype=\"xml\"><arguments><string>0:00:05</string>"
              "<string>0:01:00</string><number>8</number></arguments></invoke>");
    EXPECT_EQ(BuildInvokeRequest("Enable"),
              "<invoke name=\"Enable\" returntype=\"xml\"><arguments></arguments></invoke>");
}

// Names and strings holding markup characters, quotes, a closing CDATA marker, Cyrillic text and
// control characters must come back unchanged. The built text must also hold no raw newline, even
// when name or argument contains one.
TEST(InvokeRequest, EveryTextSurvivesTheRoundTrip) {
    const std::vector<InvokeRequest> cases = {
        {"Enable", {}},
        {"MoveMySliderBBBBB(37.50)EEEEE", {}},
        {"CallMeFromApplicationSetVolume", {A::String("Выкл.")}},
        {"CallMeFromApplication", {A::String(""), A::String(""), A::Number(100)}},
        {"F", {A::String("Tom & Jerry <live> \"quoted\" 'single'")}},
        {"F", {A::String("  spaces kept  "), A::Number(-3)}},
        {"Na\"me&<>", {A::String("]]>")}},
        {"Line\rends\n", {A::String("a\rb\r\nc\nd\te\x01")}},  // control characters kept
    };
    for (const InvokeRequest& request : cases) {
        SCOPED_TRACE(request.name);
        const std::string text = BuildInvokeRequest(request.name, request.arguments);
        // A raw newline would break the one-line form, so line ends inside the values must be
        // written some other way.
        EXPECT_EQ(text.find('\n'), std::string::npos);
        EXPECT_EQ(ParseInvokeRequest(text), request);
    }
}

// Empty text, a bare name, an invoke without a name, another element, unclosed arguments, an
// unclosed tag and stray bytes all give no request.
TEST(InvokeRequest, RejectsWhatIsNoRequest) {
    for (const char* text :
         {"", "Enable", "<invoke>", "<call name=\"Enable\"/>", "<invoke name=\"x\"><arguments>",
          "<invoke name=\"Enable\"", "\xff\xfe<"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseInvokeRequest(text));
    }
}

TEST(InvokeRequest, ReadsRequestsWrittenByHand) {
    // White space between tags and unknown argument kinds, as another writer might produce them.
    auto r = ParseInvokeRequest(
        "<invoke name=\"PlayListClick_3\" returntype=\"xml\">\n  <arguments>\n"
        "    <string>a</string> <boolean>true</boolean> <number>7</number><string/>\n  "
        "</arguments>\n</invoke>");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->name, "PlayListClick_3");
    // The boolean element is dropped rather than kept, so only three arguments remain, and the
    // self-closing string reads as an empty string.
    ASSERT_EQ(r->arguments.size(), 3u);
    EXPECT_EQ(r->arguments[0], A::String("a"));
    EXPECT_EQ(r->arguments[1], A::Number(7));
    EXPECT_EQ(r->arguments[2], A::String(""));
}

}  // namespace
}  // namespace vz

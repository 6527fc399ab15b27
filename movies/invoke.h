// The requests that movies and the host exchange: one `invoke` element naming a function or
// command, with `returntype` "xml" and an `arguments` element whose children are `string` or
// `number` elements, written on one line:
//   <invoke name="F"
//   returntype="xml"><arguments><string>a</string><number>5</number></arguments></invoke>
// Both directions use this form. The host only searches a movie's request for command names; our
// movies parse the host's requests with ParseInvokeRequest.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vz {

struct InvokeArgument {
    enum class Kind { String, Number };
    Kind kind = Kind::String;
    std::string text;  // a number's decimal text for Kind::Number

    static InvokeArgument String(std::string text) { return {Kind::String, std::move(text)}; }
    static InvokeArgument Number(long long value) { return {Kind::Number, std::to_string(value)}; }
    bool operator==(const InvokeArgument&) const = default;
};

struct InvokeRequest {
    std::string name;
    std::vector<InvokeArgument> arguments;
    bool operator==(const InvokeRequest&) const = default;
};

// The request text. Texts are escaped ("&", "<", ">", '"' in the name, and control characters
// such as CR and LF as character references), so any text reaches the other side unchanged.
std::string BuildInvokeRequest(std::string_view name,
                               const std::vector<InvokeArgument>& arguments = {});

// Reads a request; nullopt when the text is not an `invoke` element with a name. Argument
// elements other than `string` and `number` are skipped.
std::optional<InvokeRequest> ParseInvokeRequest(std::string_view text);

}  // namespace vz

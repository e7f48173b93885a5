/*
 * Turns the event stream of libyaml into a JSON tree without recursion. Each mapping or sequence
 * start pushes a frame, scalars go into the top frame, and an end event pops the finished
 * container and stores it in its parent, or as the root once the stack is empty. Reading stops at
 * the end of the first document, so later ones are ignored, and an empty stream gives null.
 */
#include "sim_yaml.h"

#include <yaml.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace kolven::sim {

namespace {

Json scalar(const yaml_event_t& e)
{
    std::string v(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
    if (e.data.scalar.style != YAML_PLAIN_SCALAR_STYLE)
        return v;
    // The empty case must be caught here: strtoll would stop at the terminator at once and the
    // text would pass as 0.
    if (v == "null" || v == "~" || v.empty())
        return nullptr;
    if (v == "true" || v == "True")
        return true;
    if (v == "false" || v == "False")
        return false;
    char* end = nullptr;
    const long long n = std::strtoll(v.c_str(), &end, 10);
    // Only text consumed to its end counts as a number: 42 becomes an integer, while 1.5 stops at
    // the dot and stays a string.
    if (end && *end == '\0')
        return n;
    return v;
}

struct Frame {
    Json value;
    std::string key;
    bool haveKey = false;
};

} // namespace

Json parseYaml(const std::string& text)
{
    yaml_parser_t parser;
    yaml_parser_initialize(&parser);
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    std::vector<Frame> stack;
    Json root;
    bool done = false;
    auto put = [&](Json v) {
        if (stack.empty()) {
            root = std::move(v);
            return;
        }
        Frame& top = stack.back();
        if (top.value.is_array()) {
            top.value.push_back(std::move(v));
        } else if (!top.haveKey) {
            // Keys must be strings, so a typed one is written back as text: the integer 8080
            // becomes "8080".
            top.key = v.is_string() ? v.get<std::string>() : v.dump();
            top.haveKey = true;
        } else {
            top.value[top.key] = std::move(v);
            top.haveKey = false;
        }
    };
    while (!done) {
        yaml_event_t e;
        if (!yaml_parser_parse(&parser, &e)) {
            std::string msg = parser.problem ? parser.problem : "YAML error";
            msg += " at line " + std::to_string(parser.problem_mark.line + 1);
            yaml_parser_delete(&parser);
            throw std::runtime_error(msg);
        }
        switch (e.type) {
        case YAML_MAPPING_START_EVENT:
            stack.push_back({Json::object(), {}, false});
            break;
        case YAML_SEQUENCE_START_EVENT:
            stack.push_back({Json::array(), {}, false});
            break;
        case YAML_MAPPING_END_EVENT:
        case YAML_SEQUENCE_END_EVENT: {
            Json v = std::move(stack.back().value);
            // Popped before put(), so that the value lands in the parent rather than in its own
            // frame.
            stack.pop_back();
            put(std::move(v));
            break;
        }
        case YAML_SCALAR_EVENT:
            put(scalar(e));
            break;
        case YAML_ALIAS_EVENT:
            put(nullptr);
            break;
        case YAML_STREAM_END_EVENT:
        case YAML_DOCUMENT_END_EVENT:
            done = true;
            break;
        default:
            break;
        }
        yaml_event_delete(&e);
    }
    yaml_parser_delete(&parser);
    return root;
}

} // namespace kolven::sim

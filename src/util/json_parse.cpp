#include "util/json_parse.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kolven::util {

namespace {

using Json = nlohmann::ordered_json;

// Objects up to this size find a repeated key by scanning; larger ones keep a hash of their keys.
constexpr std::size_t kScanKeys = 16;

// Builds the tree from the parser's events, appending to objects directly. Not thread-safe: one
// parse owns one builder.
class TreeBuilder final {
public:
    explicit TreeBuilder(Json& root) : m_root(root) {}

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
    bool number_float(Json::number_float_t v, const std::string&) { return put(Json(v)); }
    bool string(std::string& v) { return put(Json(std::move(v))); }
    bool binary(Json::binary_t& v) { return put(Json::binary(std::move(v))); }

    bool start_object(std::size_t)
    {
        Json* object = open(Json::object());
        Entries entries;
        if (!m_spare.empty()) {
            entries = std::move(m_spare.back());
            m_spare.pop_back();
        }
        m_stack.push_back({object, std::move(entries), nullptr});
        return true;
    }
    bool key(std::string& k)
    {
        m_key = std::move(k);
        return true;
    }
    bool end_object()
    {
        Level& top = m_stack.back();
        auto& object = top.value->get_ref<Json::object_t&>();
        object.reserve(top.entries.size());
        for (auto& [key, value] : top.entries)
            object.emplace_back(std::move(key), std::move(value));
        top.entries.clear();
        m_spare.push_back(std::move(top.entries)); // its capacity serves the next object
        m_stack.pop_back();
        return true;
    }
    bool start_array(std::size_t)
    {
        m_stack.push_back({open(Json::array()), {}, nullptr});
        return true;
    }
    bool end_array()
    {
        m_stack.pop_back();
        return true;
    }

    // The library's own error types, so callers catch what they caught before.
    [[noreturn]] bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex)
    {
        if (auto* e = dynamic_cast<const Json::parse_error*>(&ex))
            throw *e;
        if (auto* e = dynamic_cast<const Json::out_of_range*>(&ex))
            throw *e;
        if (auto* e = dynamic_cast<const Json::type_error*>(&ex))
            throw *e;
        if (auto* e = dynamic_cast<const Json::invalid_iterator*>(&ex))
            throw *e;
        if (auto* e = dynamic_cast<const Json::other_error*>(&ex))
            throw *e;
        throw Json::other_error::create(500, ex.what(), nullptr);
    }

private:
    using KeyIndex = std::unordered_multimap<std::size_t, std::size_t>;
    // An open object's entries. The ordered map's own entries have a const key, so its vector
    // copies them (whole subtrees) each time it grows; these move, and go over once at the close.
    using Entries = std::vector<std::pair<std::string, Json>>;

    struct Level {
        Json* value;
        Entries entries;                // objects only
        std::unique_ptr<KeyIndex> keys; // objects past kScanKeys: hash of key -> place
    };

    // Parents are not appended to while a child is open, so the pointers on the stack stay valid.
    Json* open(Json&& value)
    {
        if (m_stack.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        return insert(std::move(value));
    }

    bool put(Json&& value)
    {
        open(std::move(value));
        return true;
    }

    Json* insert(Json&& value)
    {
        Level& top = m_stack.back();
        if (top.value->is_array()) {
            auto& array = top.value->get_ref<Json::array_t&>();
            array.push_back(std::move(value));
            return &array.back();
        }
        // Appending to the entries directly skips the ordered map's linear find.
        Entries& object = top.entries;
        const std::size_t hash = top.keys ? std::hash<std::string>{}(m_key) : 0; // small objects scan
        if (top.keys) {
            auto [from, to] = top.keys->equal_range(hash);
            for (auto it = from; it != to; ++it)
                if (object[it->second].first == m_key)
                    return &(object[it->second].second = std::move(value));
        } else {
            for (auto& entry : object)
                if (entry.first == m_key)
                    return &(entry.second = std::move(value));
        }
        object.emplace_back(std::move(m_key), std::move(value));
        if (top.keys) {
            top.keys->emplace(hash, object.size() - 1);
        } else if (object.size() > kScanKeys) {
            top.keys = std::make_unique<KeyIndex>();
            top.keys->reserve(object.size() * 2);
            for (std::size_t i = 0; i < object.size(); ++i)
                top.keys->emplace(std::hash<std::string>{}(object[i].first), i);
        }
        return &object.back().second;
    }

    Json& m_root;
    std::vector<Level> m_stack;
    std::vector<Entries> m_spare;
    std::string m_key;
};

} // namespace

nlohmann::ordered_json parseJson(std::string_view text)
{
    Json root;
    TreeBuilder builder(root);
    Json::sax_parse(text.begin(), text.end(), &builder);
    return root;
}

} // namespace kolven::util

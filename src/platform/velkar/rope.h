#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolven::velkar {

// Text as a B-tree of UTF-8 leaves; every inner node keeps its kids' byte, code-point and
// line-break counts in arrays of its own, so position queries and edits cost O(log n) and a
// descent reads a few cache lines per level. Offsets count code points; "\n" is the only
// line break. Copies share structure and a node is copied only when a shared one is edited,
// so a copy is a cheap snapshot. Not thread-safe: one owner edits; copies may be read on
// other threads.
class Rope final {
public:
    struct Node;

    Rope();
    // utf8 must be valid UTF-8.
    explicit Rope(std::string_view utf8);
    Rope(const Rope& other);
    Rope(Rope&& other) noexcept;
    Rope& operator=(const Rope& other);
    Rope& operator=(Rope&& other) noexcept;
    ~Rope();

    // A rope of bytes from outside: checked as UTF-8 on the way, each "\r\n" turned into
    // "\n" when crlfToLf. nullopt when the bytes are not UTF-8, with *badOffset as
    // isValidUtf8 gives it.
    static std::optional<Rope> fromUtf8(std::string_view bytes, bool crlfToLf, std::size_t* badOffset = nullptr);

    [[nodiscard]] std::size_t lenBytes() const;
    [[nodiscard]] std::size_t lenChars() const;
    [[nodiscard]] std::size_t lenLines() const;

    // Offsets above the length are clamped to it; lines above the last to the last.
    [[nodiscard]] std::size_t charToLine(std::size_t offset) const;
    [[nodiscard]] std::size_t lineToChar(std::size_t line) const;
    [[nodiscard]] std::string line(std::size_t line) const;
    [[nodiscard]] std::string slice(std::size_t start, std::size_t end) const;
    [[nodiscard]] std::vector<std::string> lines(std::size_t startLine, std::size_t endLine) const;
    [[nodiscard]] std::string text() const;

    // Calls fn with the consecutive pieces of the range, without copying.
    void forEachChunk(std::size_t start, std::size_t end, const std::function<void(std::string_view)>& fn) const;

    // True when this text with [spliceStart, spliceStart + spliceLength) replaced by
    // spliceText equals other's text.
    [[nodiscard]] bool sameText(const Rope& other, std::size_t spliceStart, std::size_t spliceLength,
                                std::string_view spliceText) const;

    void insert(std::size_t offset, std::string_view utf8);
    void remove(std::size_t start, std::size_t end);

    // Depth of the tree, for balance checks.
    [[nodiscard]] int depth() const;

    // Leaf scans use the CPU's vector unit where it has one; tests turn that off to run the
    // portable scans too. Returns whether vector scans are now in use.
    static bool useVectorScans(bool on);

private:
    Rope(Node* root, std::size_t bytes, std::size_t chars, std::size_t newlines);

    Node* m_root;
    std::size_t m_bytes = 0;
    std::size_t m_chars = 0;
    std::size_t m_newlines = 0;
};

// Strict UTF-8 check (no overlongs, surrogates or values above U+10FFFF). On failure
// *badOffset receives the offset of the first byte of the bad sequence.
bool isValidUtf8(std::string_view bytes, std::size_t* badOffset = nullptr);
// Replaces every "\r\n" by "\n"; a lone "\r" stays.
std::string normalizeCrlf(std::string bytes);

} // namespace kolven::velkar

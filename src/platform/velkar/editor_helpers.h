#pragma once

#include "platform/velkar/rope_bridge.h"

#include <QStringList>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kolven::velkar {

// Foldable regions: a line followed by more deeply indented lines folds down to the last of
// them, and a bracket pair "{}", "[]" or "()" spanning lines folds from its opening line to
// its closing line. One range per start line (the longest), sorted by start line.
std::vector<NativeFoldRange> computeFolds(const Rope& rope, int tabSize);
QCoro::Task<std::vector<NativeFoldRange>> foldsComputeAll(std::shared_ptr<RopeBridge> rope, int tabSize);
QCoro::Task<std::vector<NativeFoldRange>> foldsComputeAll(Rope text, int tabSize);

// Offset of the bracket matching the one at offset (nested pairs of the same kind counted),
// or nothing when the character there is no bracket or has no partner.
std::optional<std::uint64_t> foldsFindMatchingBracket(const RopeBridge& rope, std::uint64_t offset);

// Indentation blocks that cross lines firstLine..lastLine (both inclusive). Blank lines
// inherit the block around them; a block whose header ends with an opening bracket also holds
// the line that starts with its closing one. The scan for enclosing blocks above and block ends below
// the viewport stops after kGuideContextLines lines, so a paint stays cheap.
inline constexpr std::uint64_t kGuideContextLines = 4096;
std::vector<GuideBlock> guidesComputeViewport(const RopeBridge& rope, std::uint64_t firstLine, std::uint64_t lastLine,
                                              int tabSize);

// Identifier-like words (letters, digits, '_' and '-', starting with a letter or '_', at least
// two characters), each once, in order of first appearance.
QStringList extractWords(const Rope& rope);
QCoro::Task<QStringList> wordsExtract(std::shared_ptr<RopeBridge> rope);
QCoro::Task<QStringList> wordsExtract(Rope text);

} // namespace kolven::velkar

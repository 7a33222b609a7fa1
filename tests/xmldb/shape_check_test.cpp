// The markup check gives the same verdict however its text is cut into
// pieces: every construct it follows is cut at every position here.
#include "xmldb/shape_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk::test {
namespace {

// One input with the verdict expected of a whole run over it, that is, all Feed calls plus Finish.
// The label only names the case in failure output.
struct ShapeCase {
  const char* label;
  std::string text;
  bool refused;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.label; }

// Builds balanced markup whose deepest element lies at `depth`: Nested(2) gives <a><a></a></a>,
// and 0 gives an empty string.
std::string Nested(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "<a>";
  for (int i = 0; i < depth; ++i) s += "</a>";
  return s;
}

// The verdict with the text fed in pieces of `piece` bytes (0: whole).
bool RefusedInPieces(const std::string& text, size_t piece) {
  orv::ShapeCheck check;
  const size_t step = piece == 0 ? text.size() : piece;
  // The last piece is cut to what is left, so 10 bytes in pieces of 3 go in as 3, 3, 3, 1. An
  // empty text makes `step` 0, but then the loop never starts.
  for (size_t at = 0; at < text.size(); at += step) {
    const size_t n = std::min(step, text.size() - at);
    // A non-null result is a refusal and ends the run, so Finish is reached only when each piece
    // was accepted.
    if (check.Feed(text.data() + at, n) != nullptr) return true;
  }
  return check.Finish() != nullptr;
}

// The verdict with the text cut once, at `cut`.
bool RefusedCutAt(const std::string& text, size_t cut) {
  orv::ShapeCheck check;
  // At cut 0 this piece is empty, and at cut == size the next one is, so Feed must take a length
  // of 0 without changing the verdict.
  if (check.Feed(text.data(), cut) != nullptr) return true;
  if (check.Feed(text.data() + cut, text.size() - cut) != nullptr) return true;
  return check.Finish() != nullptr;
}

class ShapeCheckTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeCheckTest, SameVerdictWhereverTheTextIsCut) {
  const ShapeCase& c = GetParam();
  EXPECT_EQ(RefusedInPieces(c.text, 0), c.refused);
  for (size_t cut = 0; cut <= c.text.size(); ++cut) {
    EXPECT_EQ(RefusedCutAt(c.text, cut), c.refused) << "cut at " << cut;
  }
  // Small pieces put several cuts into one construct, which the single cut above cannot do; pieces
  // of 1 part every two neighbouring bytes.
  for (size_t piece : {1, 2, 3, 5, 8, 13}) {
    EXPECT_EQ(RefusedInPieces(c.text, piece), c.refused)
        << "pieces of " << piece;
  }
}

const std::string kDeep = Nested(1001);
const std::string kDeepest = Nested(1000);

// In "nesting at the bound" substr(3) drops one <a>, so <C> and 999 <a> reach depth 1000; the
// spare </a> must not be refused. "Beyond" reaches 1002, <C> plus 1001. The number 1114112 is
// 0x110000, one past the last Unicode code point, while the long references name a plain 65 and
// are refused for their length. The nul cases pass an explicit length, since a string built from
// the bare literal would end before the nul.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShapeCheckTest,
    ::testing::Values(
        ShapeCase{"plain", "<C><M a=\"1\" b='2'><F>0AFF</F></M></C>", false},
        ShapeCase{"references", "<C n=\"&#65;&#x42;&amp;\">&#x10FFFF;&lt;</C>",
                  false},
        ShapeCase{"long reference in text", "<C>x&#00000000000000065;</C>",
                  true},
        ShapeCase{"long hex reference", "<C>&#x00000000000000041;</C>", true},
        ShapeCase{"reference beyond Unicode", "<C>&#1114112;</C>", true},
        ShapeCase{"reference in a value", "<C n='a&#x110000;'/>", true},
        ShapeCase{"reference in a comment", "<C><!--&#1114112;--></C>", false},
        ShapeCase{"comment holding a '>'", "<C><!-- > &#1114112; --></C>",
                  false},
        ShapeCase{"reference after constructs",
                  "<?p ?><C><!-- - --><![CDATA[ ] ]]></C>&#1114112;", true},
        ShapeCase{"unfinished reference", "<C>&#1114112</C>&#99", false},
        ShapeCase{"reference at the end", "<C/>&#1114112;", true},
        ShapeCase{"markup in constructs",
                  "<?pi <a><a>?><C><!-- <a> --><![CDATA[<a>]]><!DOCTYPE x>"
                  "<b x=\"/>\" y='<a>'/></C>",
                  false},
        ShapeCase{"nesting at the bound", "<C>" + kDeepest.substr(3) + "</C>",
                  false},
        ShapeCase{"nesting beyond the bound", "<C>" + kDeep + "</C>", true},
        ShapeCase{"nesting behind a comment",
                  "<!--" + kDeep + "-->" + "<C>" + Nested(10) + "</C>", false},
        ShapeCase{"text stops at a nul",
                  std::string("<C>ok\0", 6) + "&#1114112;" + kDeep, false},
        ShapeCase{"nul inside a tag is read on",
                  std::string("<C x='\0", 7) + "&#1114112;'/>", true},
        ShapeCase{"unterminated tag", "<C a=\"&#65;", false},
        ShapeCase{"unterminated comment", "<C><!-- -- >", false},
        ShapeCase{"self-closing elements", "<C><e/><e x=\"1\"/></C>", false}));

}  // namespace
}  // namespace velk::test

// The markup tokenizer: what it accepts and refuses, and the same verdict
// however its text is cut into pieces: every case is cut at every position.
#include "xmldb/markup_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv {
// This overload must stay in namespace orv, where MarkupFault is declared: GoogleTest finds
// PrintTo by argument-dependent lookup. Without it a failed comparison would show the enum as a
// bare value and not as the fault's text.
void PrintTo(MarkupFault fault, std::ostream* os) {
  *os << MarkupFaultText(fault);
}
}  // namespace orv

namespace velk::test {
namespace {

using orv::MarkupFault;

// One text and the verdict it must get. The text is a std::string because some cases hold a nul
// byte: those are built with an explicit length, as a plain C string would end at the nul.
struct MarkupCase {
  const char* label;
  std::string text;
  // The first fault met, whether Feed or Finish reports it. kNone means that every Feed and the
  // closing Finish accepted the text.
  MarkupFault fault;
};

// Shows a case by its label alone, so that a failure does not dump the text, which may hold nul
// bytes or many hundreds of tags.
void PrintTo(const MarkupCase& c, std::ostream* os) { *os << c.label; }

// Opens `depth` elements inside one another, then closes them: Nested(2) gives "<a><a></a></a>".
// An element put around the result adds one more level, which the cases at the bound have to allow
// for.
std::string Nested(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "<a>";
  for (int i = 0; i < depth; ++i) s += "</a>";
  return s;
}

// One empty element with `n` attributes: WithAttributes(2) gives "<C a0='' a1=''/>". The numbered
// names all differ, so the count is what gets tested and not the check for repeated attributes.
std::string WithAttributes(int n) {
  std::string s = "<C";
  for (int i = 0; i < n; ++i) s += " a" + std::to_string(i) + "=''";
  return s + "/>";
}

// The verdict with the text fed in pieces of `piece` bytes (0: whole).
MarkupFault FaultInPieces(const std::string& text, size_t piece) {
  orv::MarkupTokenizer tokenizer;
  // For an empty text fed whole the step is 0, but the loop is then not entered, so it cannot
  // spin: Finish alone gives the verdict.
  const size_t step = piece == 0 ? text.size() : piece;
  for (size_t at = 0; at < text.size(); at += step) {
    // The last piece may be shorter: 10 bytes in pieces of 3 are fed as 3, 3, 3 and 1.
    const size_t n = std::min(step, text.size() - at);
    const MarkupFault fault = tokenizer.Feed(text.data() + at, n);
    // The first fault is the verdict. Feeding stops here and Finish is not called, so a later
    // fault in the same text cannot replace it.
    if (fault != MarkupFault::kNone) return fault;
  }
  return tokenizer.Finish();
}

// The verdict with the text cut once, at `cut`.
MarkupFault FaultCutAt(const std::string& text, size_t cut) {
  orv::MarkupTokenizer tokenizer;
  // A cut at 0 or at the text's size makes one of the two pieces empty, so these runs also require
  // that a Feed of no bytes leaves the verdict as it was.
  MarkupFault fault = tokenizer.Feed(text.data(), cut);
  if (fault == MarkupFault::kNone)
    fault = tokenizer.Feed(text.data() + cut, text.size() - cut);
  // Faults that depend on where the text ends, such as an element left open, can show only now,
  // since Feed cannot tell that no further piece will come.
  if (fault == MarkupFault::kNone) fault = tokenizer.Finish();
  return fault;
}

// The fixture holds nothing: the helpers make a new tokenizer for each run, so no state passes
// from one cut or case to the next.
class MarkupTokenizerTest : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(MarkupTokenizerTest, SameVerdictWhereverTheTextIsCut) {
  const MarkupCase& c = GetParam();
  // The uncut text comes first, so that a wrong verdict in itself can be told from one that
  // depends on a cut.
  EXPECT_EQ(FaultInPieces(c.text, 0), c.fault);
  // The deep cases are long: cut them at fewer places.
  const size_t every = c.text.size() > 1000 ? 97 : 1;
  // A step of 97 still reaches every place within the repeated tags: it leaves a remainder of 1
  // when divided by 3, the length of "<a>", and by 4, the length of "</a>", so successive cuts
  // move on by one byte within the tag.
  for (size_t cut = 0; cut <= c.text.size(); cut += every) {
    EXPECT_EQ(FaultCutAt(c.text, cut), c.fault) << "cut at " << cut;
  }
  // A single cut splits a construct in two at most. Small pieces spread it over many Feed calls:
  // with pieces of 1, "&#65;" arrives in five, and whatever was read of it has to be carried
  // through them all.
  for (size_t piece : {1, 2, 3, 5, 8, 13}) {
    EXPECT_EQ(FaultInPieces(c.text, piece), c.fault) << "pieces of " << piece;
  }
}

// One level more than the bound allows. Where a case with this text is accepted, its tags must
// have been passed over as the content of a comment or as text behind a nul.
const std::string kDeep = Nested(orv::kMaxXmlNestingDepth + 1);

// Several cases sit right at a limit. &#1114111; is &#x10FFFF;, the last character there is. In
// "nesting at the bound" the outer C is itself a level, hence the bound less 1 inside it. The
// length 10 in the nul case takes in the nul after the 9 bytes of "<C>ok</C>"; what follows would
// be refused if it were read. "]]]>" ends a CDATA section whose last character is "]".
INSTANTIATE_TEST_SUITE_P(
    Accepted, MarkupTokenizerTest,
    ::testing::Values(
        MarkupCase{"plain", "<C><M a=\"1\" b='2'><F>0AFF</F></M></C>",
                   MarkupFault::kNone},
        MarkupCase{"prolog",
                   "\xEF\xBB\xBF<?xml version=\"1.0\" ?>\n<!-- c -->\n"
                   "<C\n a = '1'\t/>\n<!---->\n",
                   MarkupFault::kNone},
        MarkupCase{"references",
                   "<C n=\"&#65;&#x42;&amp;\">&#x10FFFF;&lt;&#1114111;</C>",
                   MarkupFault::kNone},
        MarkupCase{"leading zeros",
                   "<C n='&#x00000000000000041;'>&#00000000000000065;</C>",
                   MarkupFault::kNone},
        MarkupCase{"every end of the characters XML allows",
                   "<C n='&#9;&#xA;&#xD;&#x20;&#xD7FF;'>&#xE000;&#xFFFD;"
                   "&#65536;&#x10FFFF;&#x7f;</C>",
                   MarkupFault::kNone},
        MarkupCase{"lenient character data",
                   "<C n=\"a & b \xff\xfe &amp &foo;\">x & y \xc3\x28 ]]> "
                   "&lt &bogus; & &&#65;</C>",
                   MarkupFault::kNone},
        // The parser keeps a bare '&' where it stands while nothing before
        // it in its text or value was made shorter.
        MarkupCase{"bare '&' before references and line ends",
                   "<C n='a & b&amp;\r\n'>x & y\rz &\n\n&lt;\r\n</C>",
                   MarkupFault::kNone},
        MarkupCase{"bare '&' after a reference in another text",
                   "<C n=\"&amp;\" m='&'>&#65;\r\n<!-- & -->& <a>&</a></C>",
                   MarkupFault::kNone},
        MarkupCase{"references in constructs",
                   "<C><!-- > &#1114112; --><![CDATA[&#1114112; <a> ]]]></C>",
                   MarkupFault::kNone},
        MarkupCase{"markup in constructs",
                   "<?pi <a><a>?><?x?><C><!-- <a> --><![CDATA[<a>]]>"
                   "<b x=\"/>\" y='>'/></C >",
                   MarkupFault::kNone},
        MarkupCase{"text and elements at the top", "x<C/>\n<D/> \v",
                   MarkupFault::kNone},
        MarkupCase{"nesting at the bound",
                   "<C>" + Nested(orv::kMaxXmlNestingDepth - 1) + "</C>",
                   MarkupFault::kNone},
        MarkupCase{"nesting behind a comment",
                   "<!--" + kDeep + "--><C>" + Nested(10) + "</C>",
                   MarkupFault::kNone},
        MarkupCase{"the parser stops at a nul",
                   std::string("<C>ok</C>\0", 10) + "&#1114112;" + kDeep,
                   MarkupFault::kNone},
        MarkupCase{"attributes at the bound",
                   WithAttributes(orv::kMaxXmlAttributesPerElement),
                   MarkupFault::kNone}));

// Each text must give the fault met first: "<C/></x><a><a>" is a stray end tag, although it also
// leaves elements open. For references, digits are counted without leading zeros before the value
// is judged: &#x00110000; has six that count and is a bad character, while &#99999999; has eight
// and is too long. &#57343; is 0xDFFF, the last surrogate. CR LF shortens a text as a reference
// does, because the pair becomes one line end, so a bare '&' after it is refused too.
INSTANTIATE_TEST_SUITE_P(
    Refused, MarkupTokenizerTest,
    ::testing::Values(
        MarkupCase{"end tag with attributes hiding a comment",
                   "<C><w></w a='><!--'>" + Nested(3) + "-->" + "</C>",
                   MarkupFault::kEndTagAttributes},
        MarkupCase{"end tag as an empty element", "<C><w></w/></C>",
                   MarkupFault::kEndTagAttributes},
        MarkupCase{"end tag at the top", "<C/></x><a><a>",
                   MarkupFault::kStrayEndTag},
        MarkupCase{"'<' in a value", "<C y='<a>'/>",
                   MarkupFault::kLessThanInValue},
        MarkupCase{"document type", "<!DOCTYPE C [<!ENTITY x 'y'>]><C/>",
                   MarkupFault::kNotXmlMarkup},
        MarkupCase{"white space after '<'", "< C/>",
                   MarkupFault::kNotXmlMarkup},
        MarkupCase{"vertical tab in a tag", "<C\va='1'/>",
                   MarkupFault::kNotXmlMarkup},
        MarkupCase{"attributes not apart", "<C a='1'b='2'/>",
                   MarkupFault::kNotXmlMarkup},
        MarkupCase{"'--' in a comment", "<C><!-- a -- b --></C>",
                   MarkupFault::kNotXmlMarkup},
        MarkupCase{"comment ending in '--->'", "<C><!-- a ---></C>",
                   MarkupFault::kNotXmlMarkup},
        MarkupCase{"instruction without a target", "<? x?><C/>",
                   MarkupFault::kNotXmlMarkup},
        MarkupCase{"instruction target not ending", "<?x?y?><C/>",
                   MarkupFault::kNotXmlMarkup},
        MarkupCase{"reference beyond Unicode", "<C>&#1114112;</C>",
                   MarkupFault::kBadCharRef},
        MarkupCase{"hex reference beyond Unicode", "<C>&#x110000;</C>",
                   MarkupFault::kBadCharRef},
        MarkupCase{"reference to a nul", "<C>Warm&#0;Hidden</C>",
                   MarkupFault::kBadCharRef},
        MarkupCase{"reference to a nul in leading zeros", "<C n='&#x0000;'/>",
                   MarkupFault::kBadCharRef},
        MarkupCase{"reference to a control character", "<C>&#8;</C>",
                   MarkupFault::kBadCharRef},
        MarkupCase{"reference to a control character in a value",
                   "<C n=\"&#x1F;\"/>", MarkupFault::kBadCharRef},
        MarkupCase{"reference to a surrogate", "<C n='&#xD800;'/>",
                   MarkupFault::kBadCharRef},
        MarkupCase{"reference to the last surrogate", "<C>&#57343;</C>",
                   MarkupFault::kBadCharRef},
        MarkupCase{"reference to a non-character", "<C>&#xFFFE;</C>",
                   MarkupFault::kBadCharRef},
        MarkupCase{"reference to the last non-character", "<C>&#xffff;</C>",
                   MarkupFault::kBadCharRef},
        MarkupCase{"reference in a value", "<C n='a&#x00110000;'/>",
                   MarkupFault::kBadCharRef},
        MarkupCase{"reference the parser would wrap", "<C>&#x100000041;</C>",
                   MarkupFault::kLongCharRef},
        MarkupCase{"reference at the top", "<C/>&#99999999;",
                   MarkupFault::kLongCharRef},
        MarkupCase{"reference without digits", "<C>&#;</C>",
                   MarkupFault::kEmptyCharRef},
        MarkupCase{"hex reference without digits", "<C n='&#x;'/>",
                   MarkupFault::kEmptyCharRef},
        MarkupCase{"'&#' at the end of a text", "<C>a&#</C>",
                   MarkupFault::kUnendedCharRef},
        MarkupCase{"'&#' repeated", "<C>&#&#&#&#&#&#;</C>",
                   MarkupFault::kUnendedCharRef},
        MarkupCase{"digits at the end of a value", "<C n=\"&#12\"/>",
                   MarkupFault::kUnendedCharRef},
        MarkupCase{"digits at the end of a text", "<C>&#65<!-- -->;</C>",
                   MarkupFault::kUnendedCharRef},
        MarkupCase{"space before the ';'", "<C>&#65 ;</C>",
                   MarkupFault::kUnendedCharRef},
        MarkupCase{"upper-case 'X'", "<C>&#X41;</C>",
                   MarkupFault::kUnendedCharRef},
        MarkupCase{"letters after '&#'", "<C>&#abc;</C>",
                   MarkupFault::kUnendedCharRef},
        // The parser reads the digits after the last '#' or 'x'.
        MarkupCase{"reference after a second '#'", "<C>&#12#34;</C>",
                   MarkupFault::kUnendedCharRef},
        MarkupCase{"reference after a second 'x'", "<C>&#x1x110000;</C>",
                   MarkupFault::kUnendedCharRef},
        MarkupCase{"decimal reference inside a hex one",
                   "<C>&#xg&#1114112;</C>", MarkupFault::kUnendedCharRef},
        MarkupCase{"'&#' at the top", "<C/>\n&#\n<!---->",
                   MarkupFault::kUnendedCharRef},
        MarkupCase{"bare '&' after a named reference", "<C>&amp;&x</C>",
                   MarkupFault::kShiftedAmpersand},
        MarkupCase{"bare '&' after a numeric reference in a value",
                   "<C n='R&#38;D & co'/>", MarkupFault::kShiftedAmpersand},
        MarkupCase{"bare '&' ending a value after a reference",
                   "<C n=\"&lt;&\"/>", MarkupFault::kShiftedAmpersand},
        MarkupCase{"bare '&' ending a text after a reference", "<C>&gt;&am</C>",
                   MarkupFault::kShiftedAmpersand},
        MarkupCase{"bare '&' after CR LF", "<C>a\r\nb & c</C>",
                   MarkupFault::kShiftedAmpersand},
        MarkupCase{"bare '&' after LF CR in a value", "<C n='a\n\rb & c'/>",
                   MarkupFault::kShiftedAmpersand},
        MarkupCase{"bare '&' after CR LF at the top", "<C/>\r\n&<!---->",
                   MarkupFault::kShiftedAmpersand},
        MarkupCase{"nesting beyond the bound", "<C>" + kDeep + "</C>",
                   MarkupFault::kTooDeep},
        MarkupCase{"attributes beyond the bound",
                   WithAttributes(orv::kMaxXmlAttributesPerElement + 1),
                   MarkupFault::kTooManyElementAttributes}));

// Some of these turn on what follows: text after an element is a fault only if no other element
// comes, as "x<C/>\n<D/> \v" among the accepted cases ends in white space. A nul ends the text, so
// the "<C/>" behind one does not save a text from being empty. The explicit lengths count the nul:
// "<C>ok", the nul and "</C>" make 5 + 1 + 4 = 10. End tags are tried both shorter and longer than
// the name they should match, so comparing a common prefix is not enough.
INSTANTIATE_TEST_SUITE_P(
    Malformed, MarkupTokenizerTest,
    ::testing::Values(
        MarkupCase{"unclosed element", "<C><a>", MarkupFault::kUnclosedElement},
        MarkupCase{"text stops at a nul", std::string("<C>ok\0</C>", 10),
                   MarkupFault::kUnclosedElement},
        MarkupCase{"end tag of another element", "<C><ab></a></C>",
                   MarkupFault::kMismatchedEndTag},
        MarkupCase{"longer end tag", "<C><a></ab></C>",
                   MarkupFault::kMismatchedEndTag},
        MarkupCase{"repeated attribute", "<C a='1' b='' a='2'/>",
                   MarkupFault::kRepeatedAttribute},
        MarkupCase{"instruction in an element", "<C><?pi x?></C>",
                   MarkupFault::kMisplacedInstruction},
        MarkupCase{"instruction after a comment", "<!--c--><?pi?><C/>",
                   MarkupFault::kMisplacedInstruction},
        MarkupCase{"unterminated tag", "<C a=\"&#65;",
                   MarkupFault::kUnterminated},
        MarkupCase{"unterminated comment", "<C><!-- x",
                   MarkupFault::kUnterminated},
        MarkupCase{"nul inside a tag", std::string("<C x='\0'/>", 10),
                   MarkupFault::kUnterminated},
        MarkupCase{"empty", "", MarkupFault::kEmpty},
        MarkupCase{"white space only", " \n\t\v", MarkupFault::kEmpty},
        MarkupCase{"white space and a nul", std::string(" \v\0<C/>", 7),
                   MarkupFault::kEmpty},
        MarkupCase{"byte-order mark only", "\xEF\xBB\xBF", MarkupFault::kEmpty},
        MarkupCase{"text after the last element", "<C/>trailing",
                   MarkupFault::kTextAtEnd},
        MarkupCase{"name starting with a digit", "<1/>",
                   MarkupFault::kMalformedMarkup},
        MarkupCase{"attribute without a value", "<C a/>",
                   MarkupFault::kMalformedMarkup}));

TEST(MarkupTokenizerCountTest, CountsElementsAndAttributes) {
  orv::MarkupTokenizer tokenizer;
  const std::string text =
      "<C n='1'><!-- <x a='1'/> --><M a='1' b=\"2\"><F/><F c='3'/></M>"
      "<![CDATA[<y/>]]></C>";
  ASSERT_EQ(tokenizer.Feed(text.data(), text.size()), MarkupFault::kNone);
  ASSERT_EQ(tokenizer.Finish(), MarkupFault::kNone);
  // C, M and the two F elements; the tags inside the comment and the CDATA section do not count.
  EXPECT_EQ(tokenizer.elements(), 4);
  // n, a, b and c. The other a stands in the comment.
  EXPECT_EQ(tokenizer.attributes(), 4);
}

TEST(MarkupTokenizerCountTest, BoundsElementsAndAttributesOfTheFile) {
  // Builds a file of `count` elements, root included, without holding it in memory: one tokenizer
  // gets the same short element again and again, so its totals must add up across Feed calls.
  auto fault = [](const std::string& element, long count) {
    orv::MarkupTokenizer tokenizer;
    std::string text = "<C>";
    tokenizer.Feed(text.data(), text.size());
    MarkupFault f = MarkupFault::kNone;
    // Starts at 1 because the root is already fed: a count of 3 adds two copies. The loop ends at
    // the first fault, which is then returned without a call to Finish.
    for (long i = 1; i < count && f == MarkupFault::kNone; ++i)
      f = tokenizer.Feed(element.data(), element.size());
    text = "</C>";
    if (f == MarkupFault::kNone) f = tokenizer.Feed(text.data(), text.size());
    return f == MarkupFault::kNone ? tokenizer.Finish() : f;
  };
  // The root counts as one element.
  EXPECT_EQ(fault("<e/>", orv::kMaxXmlElements), MarkupFault::kNone);
  EXPECT_EQ(fault("<e/>", orv::kMaxXmlElements + 1),
            MarkupFault::kTooManyElements);
  // 4 attributes to an element, the root has none.
  const std::string four = "<e a='' b='' c='' d=''/>";
  // The root takes one of the count, so this feeds kMaxXmlAttributes / 4 copies. With a bound of
  // 1000 that would be 250 copies and 1000 attributes, and the next check, one copy more, would
  // reach 1004. The element bound must leave room for that many elements, or this check would fail
  // with too many elements instead.
  EXPECT_EQ(fault(four, orv::kMaxXmlAttributes / 4 + 1), MarkupFault::kNone);
  EXPECT_EQ(fault(four, orv::kMaxXmlAttributes / 4 + 2),
            MarkupFault::kTooManyAttributes);
}

// The content of the first element at the top level, as the tokenizer
// places it, with the text cut at `cut`; "-" when it reports none.
std::string FirstContent(const std::string& text, size_t cut) {
  orv::MarkupTokenizer tokenizer;
  // The results of both Feed calls are dropped; only what Finish returns decides between "refused"
  // and a content.
  tokenizer.Feed(text.data(), cut);
  tokenizer.Feed(text.data() + cut, text.size() - cut);
  if (tokenizer.Finish() != MarkupFault::kNone) return "refused";
  unsigned long long begin = 0;
  unsigned long long end = 0;
  if (!tokenizer.FirstElementContent(&begin, &end)) return "-";
  // The offsets count bytes from the start of the whole text, a byte-order mark included, and
  // `end` is the place just behind the content. For "<C>abc</C>" they are 3 and 6.
  return text.substr(begin, end - begin);
}

// An element with nothing between its tags has a content of length zero, "", while "<C/>" has
// none, "-", and a later "<D>x</D>" does not take its place. The second case nests a C within the
// first C, so the end tag has to be matched by level and not by name alone.
TEST(MarkupTokenizerCountTest, PlacesTheFirstElementsContent) {
  const struct {
    std::string text;
    std::string content;
  } cases[] = {
      {"<C>abc</C>", "abc"},
      {"\xEF\xBB\xBF<?xml version='1.0'?>\n<!-- <C>x</C> -->\n<C a='>'>\n"
       "<M><C>in</C></M>\n</C >\n<!-- after -->",
       "\n<M><C>in</C></M>\n"},
      {"<C><!-- </C> --><![CDATA[</C>]]><e a='C>'/></C>",
       "<!-- </C> --><![CDATA[</C>]]><e a='C>'/>"},
      {"<C></C><D>x</D>", ""},
      {"<C/>", "-"},
      {"<C/><D>x</D>", "-"},
      {"<!-- only -->", "-"},
  };
  for (const auto& c : cases) {
    // Every cut must give the same offsets, so they cannot be relative to a piece: with
    // "<C>abc</C>" cut at 5, the end tag is at 1 in the second piece but at 6 in the text.
    for (size_t cut = 0; cut <= c.text.size(); ++cut) {
      EXPECT_EQ(FirstContent(c.text, cut), c.content)
          << c.text << " cut at " << cut;
    }
  }
}

}  // namespace
}  // namespace velk::test

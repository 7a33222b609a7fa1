// Payload texts of features and LUTs against their declared sizes.
#include "tools/velkcal/formats/calibration/payload_check.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "tools/velkcal/formats/calibration/format_limits.h"
#include "tools/velkcal/formats/calibration/name_check.h"

namespace velkcal {

namespace {

using tinyxml2::XMLAttribute;
using tinyxml2::XMLElement;
using tinyxml2::XMLText;

// The text the readers take for a payload: the element's first child when
// it is text.
const XMLText* PayloadText(const XMLElement* el) {
  // Only the first child counts. With a comment in front of the digits this returns null, and the
  // payload is treated as having no text.
  const tinyxml2::XMLNode* child = el->FirstChild();
  return child != nullptr ? child->ToText() : nullptr;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
         (c >= 'A' && c <= 'F');
}

// Checks a payload text against the number of bytes it must hold.
void CheckPayload(const XMLElement* el, uint64_t bytes, const char* what,
                  FindingList* out) {
  const XMLText* text = PayloadText(el);
  std::string value = text != nullptr ? text->Value() : "";
  // A missing node and an empty text are handled alike, and neither is reported when no bytes are
  // declared. Past this block the text node is known to exist, which the use of text below relies
  // on.
  if (value.empty()) {
    if (bytes > 0) {
      out->Warning(el->GetLineNum(), std::string("no ") + what + " text: the " +
                                         std::to_string(bytes) +
                                         " bytes read as zeros");
    }
    return;
  }
  int line = text->GetLineNum();
  // Two digits make a byte, so 3 bytes need exactly 6 characters. Blanks and line breaks within
  // the text count too. The size is 64 bits wide, so doubling a 32-bit count cannot wrap.
  if (value.size() != 2 * bytes) {
    out->Error(line, std::string(what) + " text has " +
                         std::to_string(value.size()) + " characters, " +
                         std::to_string(bytes) + " bytes need exactly " +
                         std::to_string(2 * bytes) + " hex digits");
  }
  // Runs even when the length is wrong, so one text can give both findings. It stops at the first
  // bad character, since a text that is not hex at all would otherwise give a finding per
  // character.
  for (size_t i = 0; i < value.size(); ++i) {
    if (!IsHexDigit(value[i])) {
      int at = line + static_cast<int>(
                          std::count(value.begin(), value.begin() + i, '\n'));
      char buf[80];
      // The position is counted from 1. The cast keeps a byte such as 0xe9 from being
      // sign-extended to 0xffffffe9 where char is signed. Even with a 20-digit position the text
      // fits the buffer.
      std::snprintf(buf, sizeof(buf),
                    " text: character %zu (0x%02x) is not a hex digit", i + 1,
                    static_cast<unsigned char>(value[i]));
      out->Error(at, what + std::string(buf));
      break;
    }
  }
}

}  // namespace

// Returns the type as it reads, whether or not it is valid: 0 when absent, and above 29 when out
// of range. The caller must test it before using it as a slot.
uint32_t CheckFeature(const XMLElement* f, FindingList* out) {
  CheckNames(f, false, out);
  Number type = ReadNumber(f, "FeatureType");
  Number size = ReadNumber(f, "DataSize");
  if (!type.present) {
    out->Warning(f->GetLineNum(),
                 "\"Feature\" without \"FeatureType\": filed as type 0");
  } else if (type.Unsigned() > kMaxFeatureType) {
    out->Error(type.line, "\"FeatureType\" " + type.text +
                              FindingList::Negative(type) +
                              " above 29: the mode is rejected, and no mode "
                              "of the file is read");
  } else {
    out->WarnUnclean(type, "FeatureType");
  }
  const XMLAttribute* disable = f->FindAttribute("Disable");
  bool ignored = false;
  // Only whether ToBool can parse the text matters here; the parsed value is not used. The flags
  // of a mode go through WarnFlag instead, which reads them as numbers.
  if (disable != nullptr &&
      !tinyxml2::XMLUtil::ToBool(disable->Value(), &ignored)) {
    out->Warning(disable->GetLineNum(),
                 "\"Disable\" " + Quote(disable->Value()) +
                     " is not a boolean: reads as false");
  }
  // A size over the limit ends the check before the payload is compared; "-1" would otherwise also
  // demand 8589934590 hex digits. An absent size goes on as 0 bytes, so a text beside it is
  // reported as too long.
  if (size.present && size.Unsigned() > kMaxPayload) {
    out->Error(size.line, "\"DataSize\" " + size.text +
                              FindingList::Negative(size) +
                              " above 122023: the mode is rejected, and no "
                              "mode of the file is read");
    return type.Unsigned();
  }
  out->WarnUnclean(size, "DataSize");
  CheckPayload(f, size.Unsigned(), "payload", out);
  return type.Unsigned();
}

uint64_t FeaturePayload(const XMLElement* mode) {
  uint64_t total = 0;
  for (const XMLElement* f = mode->FirstChildElement("Feature"); f;
       f = f->NextSiblingElement("Feature")) {
    const uint32_t size = ReadNumber(f, "DataSize").Unsigned();
    // Sizes over the limit are reported by CheckFeature and left out, so one wild number does not
    // also trip the bound on the sum. At the largest size allowed, it takes 413 features to pass
    // that bound.
    if (size <= kMaxPayload) total += size;
  }
  return total;
}

uint64_t LutPayload(const XMLElement* luts) {
  uint64_t total = 0;
  for (const XMLElement* l = luts->FirstChildElement("Lut"); l;
       l = l->NextSiblingElement("Lut")) {
    const Number type = ReadNumber(l, "Type");
    const Number packets = ReadNumber(l, "NumPackets");
    // Counts the LUTs whose payload CheckLutSet compares. An absent "Type" also reads as 0, so its
    // presence has to be tested as well as its value.
    if (!type.present || type.Signed() != 0 || !packets.present ||
        packets.Unsigned() > kMaxPackets)
      continue;
    // Widening before the multiplication keeps the product from being cut to 32 bits where size_t
    // is that narrow.
    total += uint64_t{packets.Unsigned()} * (kPacketHexDigits / 2);
  }
  return total;
}

void CheckReadPayload(int line, uint64_t bytes, const char* what,
                      const char* fate, FindingList* out) {
  // A sum equal to the bound still passes. In the message `what` is the plural subject and `fate`
  // the closing clause.
  if (bytes <= kMaxReadPayloadBytes) return;
  out->Error(line, std::string(what) + " declare " + std::to_string(bytes) +
                       " payload bytes in all, above the " +
                       std::to_string(kMaxReadPayloadBytes) +
                       " bytes one read allocates: " + fate);
}

// Checks the set as a whole and then each "Lut" in turn. A bad or missing count does not stop the
// walk, so faults of the single LUTs still show.
void CheckLutSet(const XMLElement* luts, FindingList* out) {
  CheckReadPayload(luts->GetLineNum(), LutPayload(luts), "the LUTs",
                   "the LUT set is refused", out);
  CheckNames(luts, false, out);
  Number num = ReadNumber(luts, "NumLuts");
  // This count is read as signed, unlike the sizes: "-1" is reported as -1 outside 1 to 999, not
  // as a huge number.
  int32_t n = num.Signed();
  if (!num.present) {
    out->Error(luts->GetLineNum(),
               "\"Luts\" without \"NumLuts\": the LUT set is refused");
  } else if (n < kMinNumLuts || n > kMaxNumLuts) {
    out->Error(num.line, "\"NumLuts\" " + std::to_string(n) +
                             " is outside 1 to 999: the LUT set is refused");
  } else {
    out->WarnUnclean(num, "NumLuts");
  }
  // Counts each "Lut", skipped ones too, because the step in the loop header also runs after a
  // continue.
  int index = 0;
  int pcc_line = 0;
  for (const XMLElement* l = luts->FirstChildElement("Lut"); l;
       l = l->NextSiblingElement("Lut"), ++index) {
    // True for one element at most, so the surplus is reported once: with "NumLuts" 2 it is the
    // third "Lut", at index 2. A count that is itself out of range is already reported and is not
    // compared.
    if (num.present && n >= kMinNumLuts && n <= kMaxNumLuts && index == n) {
      out->Error(l->GetLineNum(), "more \"Lut\" elements than \"NumLuts\" " +
                                      std::to_string(n) +
                                      ": the reader stops with an error here");
    }
    CheckNames(l, false, out);
    Number type = ReadNumber(l, "Type");
    if (!type.present) {
      out->Warning(l->GetLineNum(), "\"Lut\" without \"Type\": skipped");
      continue;
    }
    out->WarnUnclean(type, "Type");
    if (type.Signed() != 0) {
      out->Warning(type.line,
                   "\"Lut\" of type " + std::to_string(type.Signed()) +
                       ": skipped (only type 0, the PCC LUT, is read)");
      continue;
    }
    Number packets = ReadNumber(l, "NumPackets");
    if (!packets.present) {
      out->Warning(l->GetLineNum(),
                   "PCC \"Lut\" without \"NumPackets\": skipped");
      continue;
    }
    if (pcc_line != 0) {
      out->Warning(l->GetLineNum(), "another PCC \"Lut\" (first at line " +
                                        std::to_string(pcc_line) +
                                        "): the later one replaces it");
    }
    pcc_line = l->GetLineNum();
    // A LUT over the limit is not checked further, since its text would be measured against a size
    // the readers refuse.
    if (packets.Unsigned() > kMaxPackets) {
      out->Error(packets.line, "\"NumPackets\" " + packets.text +
                                   FindingList::Negative(packets) +
                                   " above 122023: the LUT set is refused");
      continue;
    }
    out->WarnUnclean(packets, "NumPackets");
    // Halving the digits per packet gives its bytes, which CheckPayload doubles again when it
    // compares the text. Zero packets expect no text.
    CheckPayload(l, uint64_t{packets.Unsigned()} * (kPacketHexDigits / 2),
                 "packet", out);
  }
}

}  // namespace velkcal

// The read of Init, streamed from the file's text.
#include "xmldb/streaming_mode_reader.h"

#include <tinyxml2.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "xmldb/database_load.h"
#include "xmldb/db_log.h"
#include "xmldb/hex_codec.h"
#include "xmldb/load_bounds.h"
#include "xmldb/markup_tokenizer.h"
#include "xmldb/mode_reading.h"
#include "xmldb/read_payload.h"
#include "xmldb/text_stop.h"
#include "xmldb/xml_loader.h"
#include "xmldb/xml_schema.h"

namespace orv {

namespace {

// The operations whose messages the reader writes.
constexpr char kLoadOp[] = "LoadFile";
constexpr char kReadOp[] = "ReadModes";

std::atomic<int> g_reader{static_cast<int>(ModesOnceReader::kStreaming)};
std::atomic<long> g_streamed{0};
std::atomic<long> g_handed_over{0};
std::atomic<size_t> g_piece_bytes{kPieceSize};

// Longest name compared (the longest the reader takes is 14 characters)
// and longest value of an attribute it takes: a file with a longer one is
// handed over, so the reader's memory stays fixed.
constexpr size_t kMaxName = 16;
constexpr size_t kMaxValue = 512;

// The part of a piece the tokenizer and the walk take in turn: well within
// the first-level cache.
constexpr size_t kPartSize = 16 * 1024;

// Texts up to this long are looked at byte by byte (see Content).
constexpr ptrdiff_t kShortText = 64;

// The plain runs of a part the walk notes for the tokenizer: those of a
// part of small payloads between their tags (more are searched again).
constexpr size_t kPlainRuns = 256;

// The shortest run noted: the tokenizer stops its search of a text at each
// run it is told of, so that runs shorter than a search is worth (the
// lines of a payload written a line at a time) would cost it more than
// they save. It takes those as it takes any text, in a search or two.
constexpr ptrdiff_t kMinNotedRun = 256;

// What the walk may hold beyond the bytes of the file (see set_budget): the
// records of a few modes, so that a small file of a few modes is not
// handed over for its records alone.
constexpr unsigned long long kBudgetSlack = 16 * 1024;

bool IsParserWhiteSpace(char c) { return tinyxml2::XMLUtil::IsWhiteSpace(c); }

// The nibble of a payload character, as HexDecode reads it: the low
// nibble of the byte of "0" and that character.
uint8_t Nibble(char c) {
  const char pair[3] = {'0', c, '\0'};
  uint8_t byte = 0;
  HexDecode(pair, 1, &byte);
  return byte;
}

// The role of an element for the mode reader.
enum class Role : uint8_t {
  kOther,
  kRoot,     // the first element of the document
  kList,     // the first "Disp_Modes" child of the root
  kMode,     // a "Mode" child of the list
  kFeature,  // a "Feature" child of a "Mode" within "NumModes"
};

// What an attribute value is for.
enum class Use : uint8_t {
  kNone,
  kNumModes,
  kDefaultMode,
  kModeField,
  kFeatureType,
  kDataSize,
  kDisable,
};

// A "Feature" of a mode that ReadFeatures fails at.
struct FeatureFailure {
  enum Kind : uint8_t { kNone, kOutOfBounds, kNotAllocated };
  Kind kind = kNone;
  uint32_t type = 0;
  uint32_t size = 0;
  bool disable = false;
};

// One "Mode" within "NumModes": its attributes, read into a mode as
// ReadModes reads them, and its features: the type of each read, in file
// order, for the messages, and the last one read of each type, which is
// all a mode keeps (placing a second feature of a type frees the first).
// Its size stays one byte a feature whatever the file repeats.
struct ModeRead {
  ~ModeRead() {
    for (DispFeature* f : last) delete f;
  }
  DispMode mode;
  std::vector<uint8_t> order;
  DispFeature* last[schema::kMaxFeatureType + 1] = {};
  FeatureFailure failure;  // after the features of `order`
};

// The mode reader's walk over a text fed in pieces. Feed returns false at
// the first construct it does not follow exactly as the parser would.
// Whether the text is well-formed is the tokenizer's to say; on a text the
// tokenizer accepts, the walk sees the parser's elements and attributes.
class ModeWalk {
 public:
  // Follows the text [p, end), noting in `runs` (room for `room`) the runs
  // of payload text it searched and found plain (see PlainText), for the
  // tokenizer to take without searching them again; *count is set to how
  // many. False at the first construct it does not follow exactly as the
  // parser would.
  bool Feed(const char* p, const char* end, PlainText* runs, size_t room,
            size_t* count);
  // Whether the text ended where a complete document ends.
  bool Complete() const { return state_ == State::kContent && depth_ == 0; }
  // The list ReadModes makes of what was read, with its messages; null
  // when it makes none.
  DispModes* Build(FileType file_type);
  bool root_seen() const { return root_seen_; }
  // The bytes of records and payloads the walk may hold before the file is
  // known to load: about those of the file, which the document reader
  // holds before it reads any record. A file that declares more than its
  // text holds is handed over, so that one the tokenizer refuses at its end
  // costs no more here than there.
  void set_budget(unsigned long long bytes) { budget_ = bytes; }

 private:
  enum class State : uint8_t {
    kContent,    // character data outside a payload
    kPayload,    // the text of a feature being decoded
    kPayloadLt,  // after the '<' that ends it
    kLt,         // after '<'
    kBang,       // after "<!"
    kBangDash,   // after "<!-"
    kComment,    // in a comment; step_ dashes just read
    kPi,         // in a processing instruction; step_ 1 after '?'
    kEndTag,     // in an end tag
    kName,       // in the name of a start tag
    kTag,        // in a start tag, between attributes
    kAttrName,   // in an attribute name
    kAttrEq,     // after it, before '='
    kAttrQuote,  // after '=', before the quote
    kValue,      // in a value; quote_ ends it
    kSlash,      // after the '/' of an empty-element tag
  };

  bool Step(const char** at, const char* end);
  bool Content(const char** at, const char* end);
  bool Payload(const char** at, const char* end);
  void PayloadChar(char c);
  void EndPayload();
  void NameEnd();
  void AttributeNameEnd();
  bool ValueChar(char c);
  void ValueEnd();
  bool TagEnd(bool empty);
  void FeatureTagEnd(bool empty);
  bool Spend(unsigned long long bytes);
  void NotePlain(const char* begin, const char* end);
  bool NameIs(const char* name) const {
    return name_length_ <= kMaxName && name_[0] == name[0] &&
           std::strcmp(name_, name) == 0;
  }

  State state_ = State::kContent;
  uint8_t step_ = 0;
  char quote_ = '\0';
  size_t depth_ = 0;  // open elements
  // Roles of the open elements at depths 1 to 4 (0 is the document).
  Role roles_[5] = {};
  Role role_ = Role::kOther;  // of the start tag being read
  char name_[kMaxName + 1] = {};
  size_t name_length_ = 0;
  char value_[kMaxValue + 1] = {};
  size_t value_length_ = 0;
  Use use_ = Use::kNone;
  char pair_ = '\0';  // the line-end byte that would complete a pair

  bool root_seen_ = false;
  bool list_seen_ = false;
  int32_t num_modes_ = 0;
  int32_t default_mode_ = 0;
  int mode_elements_ = 0;
  bool mode_counted_ = false;  // the open "Mode" is within "NumModes"
  ModeRead* mode_ = nullptr;   // its record, while records are kept
  bool stopped_ = false;       // ReadModes would fail before the rest
  uint32_t type_ = 0;          // of the "Feature" tag being read
  uint32_t size_ = 0;
  bool disable_ = false;
  unsigned long long declared_ = 0;   // the payload bytes ReadModes counts
  unsigned long long allocated_ = 0;  // those allocated here
  unsigned long long budget_ = 0;     // see set_budget
  unsigned long long spent_ = 0;      // of it, by records and payloads
  bool over_budget_ = false;
  std::vector<std::unique_ptr<ModeRead>> modes_;

  // The payload being decoded: its buffer, the characters decoded so far,
  // and whether the text holds more than white space.
  uint8_t* out_ = nullptr;
  size_t nibbles_ = 0;
  bool text_ = false;

  // Where the plain runs of the piece being fed go.
  PlainText* runs_ = nullptr;
  size_t runs_room_ = 0;
  size_t runs_count_ = 0;
};

bool ModeWalk::Feed(const char* p, const char* end, PlainText* runs,
                    size_t room, size_t* count) {
  runs_ = runs;
  runs_room_ = room;
  runs_count_ = 0;
  bool followed = true;
  while (followed && p < end) followed = Step(&p, end);
  *count = runs_count_;
  runs_ = nullptr;
  return followed;
}

// A run past the room is searched again by the tokenizer, as any text.
void ModeWalk::NotePlain(const char* begin, const char* end) {
  if (end - begin < kMinNotedRun || runs_count_ == runs_room_) return;
  runs_[runs_count_++] = PlainText{begin, end};
}

bool ModeWalk::Step(const char** at, const char* end) {
  if (state_ == State::kContent) return Content(at, end);
  if (state_ == State::kPayload) return Payload(at, end);
  if (state_ == State::kName || state_ == State::kAttrName) {
    // A name's bytes up to the one that ends it, in one step.
    const char stop = state_ == State::kName ? '>' : '=';
    const char* p = *at;
    for (;
         p < end && !IsXmlSpace(*p) && *p != stop && (stop == '=' || *p != '/');
         ++p) {
      if (name_length_ < kMaxName) name_[name_length_] = *p;
      ++name_length_;
    }
    *at = p;
    if (p == end) return true;
  }
  const char c = *(*at)++;
  switch (state_) {
    case State::kLt:
      if (c == '!') {
        state_ = State::kBang;
      } else if (c == '?') {
        step_ = 0;
        state_ = State::kPi;
      } else if (c == '/') {
        state_ = State::kEndTag;
      } else if (tinyxml2::XMLUtil::IsNameStartChar(
                     static_cast<unsigned char>(c))) {
        name_length_ = 0;
        name_[name_length_++] = c;
        state_ = State::kName;
      } else {
        return false;
      }
      return true;
    case State::kBang:
      // A CDATA section or a declaration: not followed.
      if (c != '-') return false;
      state_ = State::kBangDash;
      return true;
    case State::kBangDash:
      if (c != '-') return false;
      step_ = 0;
      state_ = State::kComment;
      return true;
    case State::kComment:
      // The parser ends a comment at the first "-->".
      if (c == '>' && step_ >= 2) {
        state_ = State::kContent;
      } else {
        step_ = c == '-' ? static_cast<uint8_t>(step_ < 2 ? step_ + 1 : 2) : 0;
      }
      return true;
    case State::kPi:
      if (c == '>' && step_ == 1) {
        state_ = State::kContent;
      } else {
        step_ = c == '?' ? 1 : 0;
      }
      return true;
    case State::kPayloadLt:
      // Anything but the end tag after the text: not followed.
      if (c != '/') return false;
      EndPayload();
      state_ = State::kEndTag;
      return true;
    case State::kEndTag: {
      const char* gt = static_cast<const char*>(
          std::memchr(*at - 1, '>', static_cast<size_t>(end - (*at - 1))));
      if (gt == nullptr) {
        *at = end;
        return true;
      }
      *at = gt + 1;
      if (depth_ == 0) return false;
      if (depth_ <= 4 && roles_[depth_] == Role::kMode) {
        mode_counted_ = false;
        mode_ = nullptr;
      }
      --depth_;
      state_ = State::kContent;
      return true;
    }
    case State::kName:
      if (!IsXmlSpace(c) && c != '>' && c != '/') {
        if (name_length_ < kMaxName) name_[name_length_] = c;
        ++name_length_;
        return true;
      }
      name_[name_length_ <= kMaxName ? name_length_ : kMaxName] = '\0';
      NameEnd();
      [[fallthrough]];
    case State::kTag:
      if (IsXmlSpace(c)) {
        state_ = State::kTag;
        return true;
      }
      if (c == '>') return TagEnd(/*empty=*/false);
      if (c == '/') {
        state_ = State::kSlash;
        return true;
      }
      if (state_ != State::kTag) return false;
      name_length_ = 0;
      name_[name_length_++] = c;
      state_ = State::kAttrName;
      return true;
    case State::kAttrName:
      if (!IsXmlSpace(c) && c != '=') {
        if (name_length_ < kMaxName) name_[name_length_] = c;
        ++name_length_;
        return true;
      }
      name_[name_length_ <= kMaxName ? name_length_ : kMaxName] = '\0';
      AttributeNameEnd();
      state_ = c == '=' ? State::kAttrQuote : State::kAttrEq;
      return true;
    case State::kAttrEq:
      if (IsXmlSpace(c)) return true;
      if (c != '=') return false;
      state_ = State::kAttrQuote;
      return true;
    case State::kAttrQuote:
      if (IsXmlSpace(c)) return true;
      if (c != '"' && c != '\'') return false;
      quote_ = c;
      value_length_ = 0;
      pair_ = '\0';
      state_ = State::kValue;
      return true;
    case State::kValue:
      if (c == quote_) {
        ValueEnd();
        state_ = State::kTag;
        return true;
      }
      if (use_ == Use::kNone) {
        // A value the reader does not take: up to its quote in one step.
        const char* q = *at;
        while (q < end && *q != quote_) ++q;
        *at = q;
        return true;
      }
      return ValueChar(c);
    case State::kSlash:
      if (c != '>') return false;
      return TagEnd(/*empty=*/true);
    case State::kContent:
    case State::kPayload:
      break;  // handled above
  }
  return true;
}

// Character data up to the next '<'. At the top level the parser stops at
// a NUL, which the walk does not follow; within an element the tokenizer
// refuses one.
bool ModeWalk::Content(const char** at, const char* end) {
  const char* p = *at;
  // Most texts here are the white space between two tags: a look at each
  // byte finds their end sooner than a search does.
  const char* limit = end - p > kShortText ? p + kShortText : end;
  const char* q = p;
  while (q < limit && *q != '<' && *q != '\0') ++q;
  if (q < limit && *q == '<') {
    *at = q + 1;
    state_ = State::kLt;
    return true;
  }
  const char* lt = static_cast<const char*>(
      std::memchr(p, '<', static_cast<size_t>(end - p)));
  const char* stop = lt != nullptr ? lt : end;
  if (depth_ == 0 &&
      std::memchr(p, '\0', static_cast<size_t>(stop - p)) != nullptr)
    return false;
  if (lt == nullptr) {
    *at = end;
    return true;
  }
  *at = lt + 1;
  state_ = State::kLt;
  return true;
}

// The text of a feature being decoded, as GetText gives it and HexDecode
// reads it: line ends normalised as the parser does (CR LF, LF CR and a
// lone CR become LF), the first 2 x size characters decoded. Between
// carriage returns the text needs no normalising (a lone LF stays), so it
// is decoded in runs, each of which is then plain text for the tokenizer.
// A reference would be expanded, and is not followed; nor is a NUL, which
// ends the text for the decoder and makes the tokenizer refuse the file.
// (What a run decoded before either is found goes with the walk.)
bool ModeWalk::Payload(const char** at, const char* end) {
  const char* p = *at;
  const size_t limit = 2 * static_cast<size_t>(size_);
  while (p < end) {
    const char c = *p;
    if (c == '<') {
      state_ = State::kPayloadLt;
      *at = p + 1;
      return true;
    }
    if (c == '&' || c == '\0') return false;
    if (pair_ != '\0' || nibbles_ % 2 != 0 || c == '\r') {
      PayloadChar(*p++);
      continue;
    }
    const char* run_end = FindTextStop(p, end);
    const size_t run = static_cast<size_t>(run_end - p);
    for (const char* q = p; !text_ && q < run_end; ++q) {
      if (!IsParserWhiteSpace(*q)) text_ = true;
    }
    if (nibbles_ < limit) {
      const size_t bytes =
          (run < limit - nibbles_ ? run : limit - nibbles_) / 2;
      HexDecodeWhole(p, bytes, out_ + nibbles_ / 2);
      nibbles_ += 2 * bytes;
      if (nibbles_ < limit && run % 2 != 0)
        PayloadChar(run_end[-1]);  // the high nibble of one more byte
    }
    NotePlain(p, run_end);
    // A LF at the end of the run pairs with a CR that follows it.
    pair_ = run_end[-1] == '\n' ? '\r' : '\0';
    p = run_end;
  }
  *at = p;
  return true;
}

void ModeWalk::PayloadChar(char c) {
  if (pair_ != '\0') {
    const char partner = pair_;
    pair_ = '\0';
    if (c == partner) return;
  }
  char v = c;
  if (c == '\r') {
    v = '\n';
    pair_ = '\n';
  } else if (c == '\n') {
    pair_ = '\r';
  }
  if (!IsParserWhiteSpace(c)) text_ = true;
  if (nibbles_ < 2 * static_cast<size_t>(size_)) {
    const uint8_t nibble = Nibble(v);
    if (nibbles_ % 2 == 0) {
      out_[nibbles_ / 2] = static_cast<uint8_t>(nibble << 4);
    } else {
      out_[nibbles_ / 2] |= nibble;
    }
    ++nibbles_;
  }
}

// White space alone is no text: the payload is zero. Otherwise the bytes
// the text does not reach are zero.
void ModeWalk::EndPayload() {
  const size_t done = text_ ? (nibbles_ + 1) / 2 : 0;
  std::memset(out_ + done, 0, size_ - done);
  out_ = nullptr;
}

void ModeWalk::NameEnd() {
  role_ = Role::kOther;
  const Role parent = depth_ <= 4 ? roles_[depth_] : Role::kOther;
  if (depth_ == 0) {
    if (!root_seen_) role_ = Role::kRoot;
    root_seen_ = true;
  } else if (parent == Role::kRoot && !list_seen_ &&
             NameIs(schema::kModeList)) {
    role_ = Role::kList;
    list_seen_ = true;
  } else if (parent == Role::kList && NameIs(schema::kMode)) {
    role_ = Role::kMode;
    const int index = mode_elements_++;
    mode_counted_ = num_modes_ >= 0 && index < num_modes_;
    mode_ = nullptr;
    if (mode_counted_ && !stopped_ && Spend(sizeof(ModeRead))) {
      modes_.emplace_back(new ModeRead());
      mode_ = modes_.back().get();
    }
  } else if (parent == Role::kMode && mode_counted_ &&
             NameIs(schema::kFeature)) {
    role_ = Role::kFeature;
    type_ = 0;
    size_ = 0;
    disable_ = false;
  }
}

void ModeWalk::AttributeNameEnd() {
  use_ = Use::kNone;
  if (name_length_ > kMaxName) return;
  switch (role_) {
    case Role::kList:
      if (NameIs(schema::kNumModes)) use_ = Use::kNumModes;
      if (NameIs(schema::kDefaultMode)) use_ = Use::kDefaultMode;
      break;
    case Role::kMode:
      if (mode_ != nullptr && TakesModeAttribute(name_, kReadAll))
        use_ = Use::kModeField;
      break;
    case Role::kFeature:
      if (NameIs(schema::kFeatureType)) use_ = Use::kFeatureType;
      if (NameIs(schema::kDataSize)) use_ = Use::kDataSize;
      if (NameIs(schema::kDisable)) use_ = Use::kDisable;
      break;
    case Role::kOther:
    case Role::kRoot:
      break;
  }
}

// A character of a value that is read: line ends normalised as in text
// (a tab stays a tab), a reference or an overlong value not followed.
bool ModeWalk::ValueChar(char c) {
  if (c == '&' || c == '\0' || value_length_ == kMaxValue) return false;
  if (pair_ != '\0') {
    const char partner = pair_;
    pair_ = '\0';
    if (c == partner) return true;
  }
  if (c == '\r') {
    c = '\n';
    pair_ = '\n';
  } else if (c == '\n') {
    pair_ = '\r';
  }
  value_[value_length_++] = c;
  return true;
}

void ModeWalk::ValueEnd() {
  if (use_ == Use::kNone) return;
  value_[value_length_] = '\0';
  switch (use_) {
    case Use::kNumModes:
      num_modes_ = schema::TextToInt(value_);
      break;
    case Use::kDefaultMode:
      default_mode_ = schema::TextToInt(value_);
      break;
    case Use::kModeField: {
      // The attribute's name was overwritten by nothing since: values are
      // read into value_, names into name_.
      DispMode& mode = mode_->mode;
      ReadModeAttribute(
          name_, value_, kReadAll,
          ModeTarget{&mode.mode_info, &mode.num_features, &mode.user_feature});
      break;
    }
    case Use::kFeatureType:
      type_ = schema::TextToUint(value_);
      break;
    case Use::kDataSize:
      size_ = schema::TextToUint(value_);
      break;
    case Use::kDisable: {
      // QueryBoolAttribute: a value ToBool does not take leaves false.
      // The words the writer writes go straight; ToBool reads them so too.
      bool value = false;
      if (std::strcmp(value_, "false") == 0) {
        disable_ = false;
      } else if (std::strcmp(value_, "true") == 0) {
        disable_ = true;
      } else {
        disable_ = tinyxml2::XMLUtil::ToBool(value_, &value) && value;
      }
      break;
    }
    case Use::kNone:
      break;
  }
  use_ = Use::kNone;
}

bool ModeWalk::TagEnd(bool empty) {
  if (role_ == Role::kMode && mode_ != nullptr &&
      mode_->mode.num_features > schema::kMaxFeatureType) {
    stopped_ = true;  // ReadModes fails at this mode
  }
  if (role_ == Role::kFeature) FeatureTagEnd(empty);
  if (over_budget_) return false;
  state_ = out_ != nullptr ? State::kPayload : State::kContent;
  if (empty) {
    if (role_ == Role::kMode) {
      mode_counted_ = false;
      mode_ = nullptr;
    }
    return true;
  }
  // The parser counts its nesting its own way: near its bound, it decides.
  if (depth_ + 1 + kParserNestingMargin >=
      static_cast<size_t>(TINYXML2_MAX_ELEMENT_DEPTH))
    return false;
  ++depth_;
  if (depth_ <= 4) roles_[depth_] = role_;
  return true;
}

void ModeWalk::FeatureTagEnd(bool empty) {
  declared_ += FeatureSizePayload(size_);
  if (mode_ == nullptr || stopped_) return;
  FeatureFailure failure{FeatureFailure::kNone, type_, size_, disable_};
  DispFeature* feature = nullptr;
  if (!FeatureInBounds(kReadOp, type_, size_, /*log=*/false)) {
    failure.kind = FeatureFailure::kOutOfBounds;
  } else if (ModeRecordBytes(num_modes_) + allocated_ + size_ >
             kMaxReadPayloadBytes) {
    // The whole count, with the records of the declared modes, is above
    // the bound too: ReadModes refuses the file before reading any mode, so
    // nothing more is allocated.
    stopped_ = true;
    return;
  } else if (!Spend(size_ + 1)) {
    return;
  } else {
    feature = NewFeature(type_, size_, disable_, nullptr, /*decode=*/false);
    if (feature == nullptr) failure.kind = FeatureFailure::kNotAllocated;
  }
  if (failure.kind != FeatureFailure::kNone) {
    mode_->failure = failure;
    stopped_ = true;
    return;
  }
  mode_->order.push_back(static_cast<uint8_t>(type_));
  delete mode_->last[type_];
  mode_->last[type_] = feature;
  allocated_ += size_;
  if (size_ == 0) return;
  out_ = feature->raw_data;
  nibbles_ = 0;
  text_ = false;
  pair_ = '\0';
  if (empty) EndPayload();
}

bool ModeWalk::Spend(unsigned long long bytes) {
  if (bytes > budget_ - spent_) {
    over_budget_ = true;
    return false;
  }
  spent_ += bytes;
  return true;
}

DispModes* ModeWalk::Build(FileType file_type) {
  if (!list_seen_) return nullptr;
  if (!ModeCountValid(kReadOp, num_modes_, default_mode_, mode_elements_))
    return nullptr;
  if (!ReadPayloadFits(kReadOp, ModeRecordBytes(num_modes_) + declared_))
    return nullptr;
  std::unique_ptr<DispModes> modes(
      NewModeList(kReadOp, file_type, default_mode_, num_modes_));
  if (modes == nullptr) return nullptr;
  for (size_t i = 0; i < modes_.size(); ++i) {
    const DispMode& read = modes_[i]->mode;
    DispMode& mode = modes->modes[i];
    mode.mode_info = read.mode_info;
    mode.num_features = read.num_features;
    mode.user_feature = read.user_feature;
    LogModeRead(kReadOp, static_cast<int>(i), mode);
    if (!FeatureCountInBounds(kReadOp, mode)) return nullptr;
    ModeRead& read_mode = *modes_[i];
    for (const uint8_t type : read_mode.order)
      LogFeatureRead(kReadOp, mode, type);
    const FeatureFailure& failure = read_mode.failure;
    switch (failure.kind) {
      case FeatureFailure::kNone:
        break;
      case FeatureFailure::kOutOfBounds:
        FeatureInBounds(kReadOp, failure.type, failure.size);
        return nullptr;
      case FeatureFailure::kNotAllocated:
        LogFeatureNotAllocated(kReadOp, failure.type, failure.size,
                               failure.disable);
        return nullptr;
    }
    for (DispFeature*& feature : read_mode.last) {
      if (feature == nullptr) continue;
      PlaceFeature(kReadOp, &mode, feature, /*log_each=*/false);
      feature = nullptr;
    }
  }
  return modes.release();
}

// The verdict of the streaming reader on one file.
enum class Verdict { kLoaded, kUnreadable, kRefused, kMalformed, kHandOver };

Verdict FromLoadResult(XmlLoadResult result) {
  switch (result) {
    case XmlLoadResult::kLoaded:
      return Verdict::kLoaded;
    case XmlLoadResult::kUnreadable:
      return Verdict::kUnreadable;
    case XmlLoadResult::kRefused:
      return Verdict::kRefused;
    case XmlLoadResult::kMalformed:
      return Verdict::kMalformed;
  }
  return Verdict::kUnreadable;
}

// Reads the file at `path` through `walk`, with the verdict LoadXmlFile
// would give it (kRefused with `reason` set), or kHandOver.
Verdict StreamFileOnce(const char* path, ModeWalk* walk, const char** reason) {
  const RegularFile file(path, reason);
  if (!file.opened) return FromLoadResult(file.verdict);
  // An empty file is an empty document to the parser.
  if (file.size == 0) return Verdict::kMalformed;
  walk->set_budget(static_cast<unsigned long long>(file.size) + kBudgetSlack);
  const size_t piece_size = g_piece_bytes.load(std::memory_order_relaxed);
  const size_t part_size = piece_size < kPartSize ? piece_size : kPartSize;
  std::unique_ptr<char[]> piece(new (std::nothrow) char[piece_size]);
  if (piece == nullptr) return Verdict::kUnreadable;
  MarkupTokenizer tokenizer;
  PlainText runs[kPlainRuns];
  long long done = 0;
  while (done < file.size) {
    const long long left = file.size - done;
    const size_t want = left < static_cast<long long>(piece_size)
                            ? static_cast<size_t>(left)
                            : piece_size;
    const ssize_t n = ReadAt(file.fd, piece.get(), want, done);
    // An error, or a file cut short since it was measured.
    if (n <= 0) return Verdict::kUnreadable;
    const bool first_piece = done == 0;
    done += n;
    // The document reader's read checks the whole first piece before the
    // parser allocates anything, so this one does too: a file refused in it
    // costs no record here either. Later pieces go a part at a time
    // through the walk and then the tokenizer, so that both find the part
    // in the first-level cache, and the tokenizer takes the payload texts
    // the walk has searched without searching them again. (The walk may
    // read a part the tokenizer then refuses: what it made of it is never
    // used, and a walk that gives up there hands the file to the document
    // reader, which refuses it as the tokenizer does.)
    const auto check = [&](const char* begin, size_t size, bool last,
                           const PlainText* runs, size_t count) {
      MarkupFault fault = tokenizer.Feed(begin, size, runs, count);
      if (fault == MarkupFault::kNone && last && done == file.size)
        fault = tokenizer.Finish();
      return fault;
    };
    if (first_piece) {
      const MarkupFault fault =
          check(piece.get(), static_cast<size_t>(n), true, nullptr, 0);
      if (fault != MarkupFault::kNone)
        return FromLoadResult(FaultResult(fault, reason));
    }
    for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(part_size)) {
      const size_t part = n - at < static_cast<ssize_t>(part_size)
                              ? static_cast<size_t>(n - at)
                              : part_size;
      const char* begin = piece.get() + at;
      // A walk that gives up hands the file over at once: the document
      // reader reads it again from its first byte.
      size_t count = 0;
      if (!walk->Feed(begin, begin + part, runs, kPlainRuns, &count))
        return Verdict::kHandOver;
      if (first_piece) continue;
      const MarkupFault fault =
          check(begin, part, at + static_cast<ssize_t>(part) == n, runs, count);
      if (fault != MarkupFault::kNone)
        return FromLoadResult(FaultResult(fault, reason));
    }
  }
  return walk->Complete() ? Verdict::kLoaded : Verdict::kHandOver;
}

// StreamFileOnce, with a file whose walk runs out of memory handed over:
// the document reader then meets the shortage as it always has.
Verdict StreamFile(const char* path, ModeWalk* walk, const char** reason) {
  try {
    return StreamFileOnce(path, walk, reason);
  } catch (const std::bad_alloc&) {
    return Verdict::kHandOver;
  }
}

// ReadModesOnce through the document reader from path `first_path` on.
int ReadThroughDocument(XmlDatabase* db, int first_path, DispModes** modes) {
  const int loaded = LoadFileFrom(db, first_path);
  if (loaded != 0) return loaded;
  *modes = db->ReadModes();
  return 0;
}

}  // namespace

int ReadModesOnce(XmlDatabase* db, DispModes** modes) {
  *modes = nullptr;
  // A database that holds a document reads from it, as LoadFile does.
  if (g_reader.load(std::memory_order_relaxed) !=
          static_cast<int>(ModesOnceReader::kStreaming) ||
      db->doc_ != nullptr) {
    return ReadThroughDocument(db, 0, modes);
  }
  for (int i = 0; i < kNumXmlFilePaths; ++i) {
    const char* path = db->file_paths_[i];
    const char* reason = "";
    ModeWalk walk;
    const Verdict verdict = StreamFile(path, &walk, &reason);
    if (verdict == Verdict::kHandOver) {
      g_handed_over.fetch_add(1, std::memory_order_relaxed);
      walk = ModeWalk();  // what it decoded goes before the document comes
      return ReadThroughDocument(db, i, modes);
    }
    if (verdict != Verdict::kUnreadable)
      g_streamed.fetch_add(1, std::memory_order_relaxed);
    if (verdict == Verdict::kRefused) LogRefusedFile(kLoadOp, path, reason);
    if (verdict != Verdict::kLoaded) continue;
    DB_LOGI_AS(kLoadOp, "File (%s) loaded.", path);
    if (!walk.root_seen()) {
      LogNoRootElement(kLoadOp);
      return -22;
    }
    DB_LOGI_AS(kLoadOp, "File loaded successfully.");
    *modes = walk.Build(db->file_type_);
    return 0;
  }
  DB_LOGI_AS(kLoadOp, "Couldn't load file.");
  return -22;
}

void SetModesOnceReader(ModesOnceReader reader) {
  g_reader.store(static_cast<int>(reader), std::memory_order_relaxed);
}

void SetModesOncePieceBytes(size_t bytes) {
  g_piece_bytes.store(bytes == 0 || bytes > kPieceSize ? kPieceSize : bytes,
                      std::memory_order_relaxed);
}

ModesOnceCounts GetModesOnceCounts() {
  ModesOnceCounts counts;
  counts.streamed = g_streamed.load(std::memory_order_relaxed);
  counts.handed_over = g_handed_over.load(std::memory_order_relaxed);
  return counts;
}

}  // namespace orv

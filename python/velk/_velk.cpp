// The Python bindings of the panel model (tools/velkcal/model and the
// layers it stands on) and of the library's user storage. Every verdict is
// the model's or the library's: the bindings only copy what they computed
// into Python objects.
//
// Lifetimes: every array handed out owns its memory (a copy of the record's
// bytes), so none points into a record that is freed later. Models and
// modes are held by shared pointers that the Python objects keep.
//
// Threads: the library's filesystem root, its log channels and the combiner
// property are process-wide. Each call sets them for its duration
// (CallScope) and restores them. The GIL alone does not make calls take
// turns: Python code run inside a call (an argument's __array__, a
// finalizer the garbage collector runs) lets another thread in, so a
// CallScope also holds a process-wide lock, waited for without the GIL.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "storage/velk_mobile_xml_storage.h"
#include "tools/velkcal/check/panel_check.h"
#include "tools/velkcal/formats/curves/curve_checks.h"
#include "tools/velkcal/formats/curves/curve_file.h"
#include "tools/velkcal/formats/curves/curve_fit.h"
#include "tools/velkcal/formats/gamma_table.h"
#include "tools/velkcal/model/asset_summary.h"
#include "tools/velkcal/model/curve_target.h"
#include "tools/velkcal/model/file_read.h"
#include "tools/velkcal/model/library_scope.h"
#include "tools/velkcal/model/panel_files.h"
#include "tools/velkcal/model/panel_model.h"
#include "tools/velkcal/model/service_run.h"
#include "tools/velkcal/model/user_edit.h"
#include "tools/velkcal/render/fate_text.h"
#include "tools/velkcal/render/mode_report.h"
#include "tools/velkcal/render/model_json.h"
#include "tools/velkcal/support/files.h"
#include "tools/velkcal/support/session.h"

namespace py = pybind11;
using velkcal::Json;

namespace {

// The Python class velk.Error, set once while the module is initialised, so before Python can call
// a binding that ends in Refuse. It is a plain pointer: the module's initialisation adds the
// reference that keeps the class alive, and no C++ destructor touches it when the process exits.
PyObject* error_type = nullptr;

// Raises velk.Error(message) with `subject` and `status` set.
[[noreturn]] void Refuse(const std::string& subject, const std::string& reason,
                         std::optional<int> status = std::nullopt) {
  // The exception is built by calling the Python class, so that the attributes can be set on the
  // instance before it is raised. With an empty subject the message is the reason alone; otherwise
  // subject "a.xml" and reason "cannot read" give "a.xml: cannot read".
  py::object e = py::reinterpret_borrow<py::object>(error_type)(
      subject.empty() ? reason : subject + ": " + reason);
  e.attr("subject") = subject;
  e.attr("reason") = reason;
  // The attribute is set on every error, None where there is no result code, so Python code can
  // read `status` without testing first that it exists.
  e.attr("status") = status ? py::object(py::int_(*status)) : py::none();
  // error_already_set takes over whatever Python error is current when it is constructed, so the
  // error has to be set before the throw. PyErr_SetObject takes its own reference, which lets `e`
  // go out of scope during the unwinding.
  PyErr_SetObject(error_type, e.ptr());
  throw py::error_already_set();
}

// A LibraryScope that one thread holds at a time. The lock is recursive,
// so that a call made from Python code run inside a call on the same
// thread nests; another thread waits for it with the GIL released, so that
// the holder can take the GIL back and finish.
class CallScope {
 public:
  // The lock is taken before the LibraryScope is built, and on destruction the scope restores the
  // process-wide settings before the lock is let go. A waiting thread thus cannot set its own root
  // between the two. An exception thrown inside a call, as by Refuse, unwinds the same way.
  explicit CallScope(const std::string& root)
      : lock_(Acquire()), scope_(root) {}
  // The captured log belongs to this scope: a nested CallScope has one of its own, so a method
  // passes its own scope down when the messages are to land in the same place.
  velkcal::LogCapture& logs() { return scope_.logs(); }

 private:
  static std::unique_lock<std::recursive_mutex> Acquire() {
    // The mutex is created at the first call and shared by every CallScope of the process. Since
    // it is not destroyed, a thread still inside a call while the process exits does not lose the
    // mutex it holds.
    static auto* library = new std::recursive_mutex;  // never destroyed
    // The first attempt keeps the GIL, which costs nothing when the lock is free or this thread
    // has it already, as when Remove calls List. Only a lock held by another thread leads to the
    // blocking wait below.
    std::unique_lock<std::recursive_mutex> lock(*library, std::try_to_lock);
    if (!lock.owns_lock()) {
      // Waiting with the GIL held would deadlock: the holder may need the GIL to finish and give
      // the lock back. `released` ends with this block, so the GIL is taken again once the lock is
      // owned, and the caller continues with both.
      py::gil_scoped_release released;
      lock.lock();
    }
    return lock;
  }

  // Members are built in the order they are declared and destroyed in reverse, so swapping these
  // two would give up the lock while the library's settings are still this call's.
  std::unique_lock<std::recursive_mutex> lock_;  // before scope_: held longer
  velkcal::LibraryScope scope_;
};

// Converts by recursion, building new Python objects throughout, so the result keeps nothing of
// `j`. The GIL must be held, as for all code here that creates Python objects.
py::object FromJson(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null:
      return py::none();
    case Json::value_t::boolean:
      return py::bool_(j.get<bool>());
    case Json::value_t::number_integer:
      return py::int_(j.get<int64_t>());
    // Signed and unsigned integers are separate types in the JSON library. Reading an unsigned one
    // as int64_t would turn 2^63 and above negative, so each goes through the C++ type of its own
    // kind.
    case Json::value_t::number_unsigned:
      return py::int_(j.get<uint64_t>());
    case Json::value_t::number_float:
      return py::float_(j.get<double>());
    case Json::value_t::string:
      return py::str(j.get<std::string>());
    case Json::value_t::array: {
      py::list l;
      for (const Json& e : j) l.append(FromJson(e));
      return std::move(l);
    }
    // Objects arrive here: the scalar kinds and arrays are handled above. Keys become Python
    // strings, and the dict is filled in the iteration order of the JSON object.
    default: {
      py::dict d;
      for (auto it = j.begin(); it != j.end(); ++it) {
        d[py::str(it.key())] = FromJson(it.value());
      }
      return std::move(d);
    }
  }
}

// A name the library takes as a C string: one with a NUL would name another
// panel (or mode) than the one given.
void NoNul(const std::string& text, const char* what) {
  // A Python string may carry a NUL in its middle and std::string keeps it, but c_str() users stop
  // there: "abc\0def" would act on "abc". The search runs over the full length of the string, so
  // it finds one at any position.
  if (text.find('\0') != std::string::npos) {
    throw py::value_error(std::string(what) + " holds a NUL character");
  }
}

void CheckCodeRange(uint32_t code_range) {
  // The value is unsigned, so this refuses exactly 0, a range in which a table could hold no code
  // but 0. There is no upper limit here beyond that of uint32_t.
  if (code_range < 1) throw py::value_error("code_range is at least 1");
}

// The host directory of a root, refused when it is not a directory.
std::string CheckedRoot(const std::string& root) {
  // The NUL test comes first because the file system takes the path as a C string: the directory
  // test below would otherwise answer for a shortened name.
  NoNul(root, "the root");
  std::error_code ec;
  // With an error_code the call does not throw for a file system error but returns false. A root
  // that is missing, is a file or cannot be examined is therefore refused with the same
  // velk.Error.
  if (!std::filesystem::is_directory(root, ec)) {
    Refuse(root, "not a directory (root)");
  }
  return velkcal::HostRoot(root);
}

// Copies `length` bytes into a new numpy array that owns them. `data` may be null when `length` is
// 0: the result is then an empty array and memcpy, which must not be given a null pointer even for
// no bytes, is not called.
py::array_t<uint8_t> Bytes(const void* data, size_t length) {
  py::array_t<uint8_t> a(static_cast<py::ssize_t>(length));
  if (length > 0) std::memcpy(a.mutable_data(), data, length);
  return a;
}

// Builds a (3, N) array from three consecutive vectors: `channels` must point at an array of
// three, as the signature alone does not say. N is the length of the first. Three empty channels
// give a (3, 0) array, not an error.
py::array_t<uint32_t> Table(const std::vector<uint32_t>* channels) {
  const size_t n = channels[0].size();
  // A payload cut short holds fewer entries of its later channels: no
  // (3, N) array says that, so the table is refused rather than padded.
  for (int c = 1; c < 3; ++c) {
    // Both later channels are measured against the first, so lengths of 1024/1024/900 are refused
    // with all three named in the message. The check also guards the copy below, which indexes
    // each channel up to the first one's length.
    if (channels[c].size() != n) {
      Refuse("", "the channels of the table differ in length (" +
                     std::to_string(channels[0].size()) + "/" +
                     std::to_string(channels[1].size()) + "/" +
                     std::to_string(channels[2].size()) + " entries)");
    }
  }
  py::array_t<uint32_t> a({py::ssize_t{3}, static_cast<py::ssize_t>(n)});
  // unchecked access tests the number of dimensions once and then no index at all. The loops stay
  // within the shape given to the array just above, with c below 3 and i below n.
  auto m = a.mutable_unchecked<2>();
  for (int c = 0; c < 3; ++c) {
    for (size_t i = 0; i < n; ++i) {
      m(c, static_cast<py::ssize_t>(i)) = channels[c][i];
    }
  }
  return a;
}

// The channels of a (3, N) integer array read as T, each 0 to `code_range`.
template <typename T>
void CheckedChannels(const py::array& arr, uint32_t code_range,
                     std::vector<uint32_t>* channels) {
  // Widens the array to 64 bits. ChannelsFrom picks T by the signedness of the array's own type,
  // so a value is the same after the conversion as before it, and the range test below sees what
  // the caller passed.
  auto a = py::array_t<T, py::array::forcecast>::ensure(arr);
  // Element access is without bounds checks from here on. It rests on ChannelsFrom having
  // established two dimensions and three rows; this function must not be called with an array of
  // another shape.
  auto r = a.template unchecked<2>();
  for (int c = 0; c < 3; ++c) {
    channels[c].clear();
    for (py::ssize_t i = 0; i < r.shape(1); ++i) {
      const T v = r(c, i);
      // The sign is tested only for a signed T, where it has a meaning. It goes into the condition
      // ahead of the upper limit, so that -1 is reported as -1 with its position.
      bool negative = false;
      if constexpr (std::is_signed_v<T>) negative = v < 0;
      // T has 64 bits, so any uint32_t range converts exactly. With a range of 1023 the value 1023
      // passes and 1024 at row 1, column 5 gives "table value 1024 at [1, 5] is outside 0 to
      // 1023". A throw leaves the channels partly filled, for the caller to discard.
      if (negative || v > static_cast<T>(code_range)) {
        throw py::value_error("table value " + std::to_string(v) + " at [" +
                              std::to_string(c) + ", " + std::to_string(i) +
                              "] is outside 0 to " +
                              std::to_string(code_range));
      }
      // The cast loses nothing: the value is known to lie between 0 and `code_range`, which is
      // itself a uint32_t.
      channels[c].push_back(static_cast<uint32_t>(v));
    }
  }
}

// Three channels from a (3, N) array of integers, each 0 to `code_range`;
// a ValueError or TypeError for anything else.
void ChannelsFrom(const py::handle& obj, uint32_t code_range,
                  std::vector<uint32_t>* channels) {
  // Accepts anything numpy can make an array of, nested lists included, and may run the object's
  // own Python code to do so. A failure leaves an empty handle with numpy's error cleared, which
  // becomes the TypeError below.
  py::array arr = py::array::ensure(obj);
  if (!arr) throw py::type_error("a table is a (3, N) array of integers");
  py::dtype dt = arr.dtype();
  // The element kind is tested before any conversion, since the forced cast in CheckedChannels
  // would cut 0.5 down to 0 without a word. Floats and booleans are refused even when their values
  // are whole; so is an empty list, which numpy makes an array of floats.
  if (dt.kind() != 'i' && dt.kind() != 'u') {
    throw py::type_error("a table is a (3, N) array of integers, not " +
                         std::string(py::str(dt)));
  }
  // The number of dimensions is tested first, because shape(0) has no meaning for an array without
  // any. Exactly three rows are needed; N may be anything here, 0 included, and the callers check
  // it against what they need.
  if (arr.ndim() != 2 || arr.shape(0) != 3) {
    throw py::value_error("a table has the shape (3, N)");
  }
  // Unsigned words are read as unsigned, so that one above 2^63 is named as
  // it is rather than as the negative number int64 would make of it.
  if (dt.kind() == 'u') {
    CheckedChannels<uint64_t>(arr, code_range, channels);
  } else {
    CheckedChannels<int64_t>(arr, code_range, channels);
  }
}

// --- display modes ---------------------------------------------------------

struct DisplayMode {
  // The record is const and may be shared by several Python objects: a DisplayMode and the Feature
  // objects taken from it point at the same one. Changes are made on a copy, as in UserFile::Save.
  std::shared_ptr<const orv::DispMode> mode;
  std::string kind;  // "generic", "factory", "user", or "" for a file

  py::dict Attributes() const {
    // The features and LUTs are taken out of the dict because a DisplayMode offers them as
    // properties of its own, as arrays. What stays is small enough to print. Each call builds a
    // new dict, so changing one from Python does not change the mode.
    Json j = velkcal::ModeJson(*mode, false);
    j.erase("features");
    j.erase("luts");
    return FromJson(j).cast<py::dict>();
  }
  const orv::DispFeature* Feature(uint32_t type) const {
    // `type` may come straight from Python, so it is held against the number of slots before it
    // indexes the array. The result is null both for a number out of range and for an empty slot,
    // and callers treat the two alike.
    if (type >= orv::kNumFeatureSlots) return nullptr;
    return mode->features[type];
  }
};

// One filled feature slot of a mode. The slot must not be empty, since f() dereferences it without
// a test; the places that build a Feature (TableOf, FeaturesOf and the `feature` binding) look
// first. Holding the whole mode keeps the payload alive after Python has dropped the DisplayMode.
struct Feature {
  std::shared_ptr<const orv::DispMode> mode;  // keeps the record
  uint32_t type;
  const orv::DispFeature& f() const { return *mode->features[type]; }
  py::array_t<uint8_t> Data() const {
    const orv::DispFeature& x = f();
    // A feature without a payload pointer gives an empty array whatever size its record states, so
    // that Bytes does not read from null.
    return Bytes(x.raw_data, x.raw_data != nullptr ? x.data_size : 0);
  }
  // The table of an inverse-gamma or gamma payload; false for another type
  // or a payload too short to hold one.
  bool Decoded(velkcal::GammaTable* t) const {
    // The type is tested first, so that a payload of another feature is not handed to the table
    // decoder.
    return (type == velkcal::kFeatureIgc || type == velkcal::kFeatureGc) &&
           velkcal::DecodeGammaTable(f(), t);
  }
  // Decodes anew at every call; nothing is kept. None means that there is no table to read,
  // whereas a table that decodes into channels of unequal length makes Table raise velk.Error.
  py::object TableArray() const {
    velkcal::GammaTable t;
    if (!Decoded(&t)) return py::none();
    return Table(t.channels);
  }
  py::object Dither() const {
    velkcal::GammaTable t;
    if (!Decoded(&t)) return py::none();
    return py::make_tuple(t.dither(), t.dither_strength());
  }
};

// The table of a mode's feature `type` (inverse gamma or gamma), or None.
py::object TableOf(const DisplayMode& m, uint32_t type) {
  // The test has to come before the Feature is built, because its methods dereference the slot.
  if (m.Feature(type) == nullptr) return py::none();
  return Feature{m.mode, type}.TableArray();
}

// The features come in ascending type with empty slots left out, so a position in this list is not
// a feature type: with types 7 and 8 filled, the gamma feature is at position 1. DisplayMode's
// `feature` looks up by type.
std::vector<Feature> FeaturesOf(const DisplayMode& m) {
  std::vector<Feature> out;
  for (uint32_t t = 0; t < orv::kNumFeatureSlots; ++t) {
    if (m.mode->features[t] != nullptr) out.push_back({m.mode, t});
  }
  return out;
}

// The PCC LUT of a set as (packets, 4) words; None without one.
py::object PccArray(const orv::DispLuts* luts) {
  if (luts == nullptr) return py::none();
  for (int i = 0; i < orv::kLutTypeMax; ++i) {
    const orv::DispLut<orv::PccLut>* l = luts->luts[i];
    // Takes the first entry that is a PCC LUT with data and passes over the rest. Null entries and
    // entries without a LUT are skipped before the type is read from them or the data used.
    if (l == nullptr || l->lut == nullptr || l->type != orv::kLutTypePcc) {
      continue;
    }
    const orv::PccLut& p = *l->lut;
    // A PCC LUT without packets counts as zero packets, so the result is an empty (0, 4) array;
    // None is kept for a set that has no PCC LUT.
    const py::ssize_t n = p.packets != nullptr ? p.num_packets : 0;
    py::array_t<uint32_t> a({n, py::ssize_t{4}});
    if (n > 0) {
      // The packets are copied in one block, which relies on a PccPacket being exactly four 32-bit
      // words. Three packets fill a (3, 4) array of 48 bytes. A packet of another size would shift
      // the rows or overrun the array.
      std::memcpy(a.mutable_data(), p.packets,
                  static_cast<size_t>(n) * sizeof(orv::PccPacket));
    }
    return std::move(a);
  }
  return py::none();
}

std::shared_ptr<const orv::DispMode> Shared(
    const std::unique_ptr<orv::DispMode>& m) {
  // The owner keeps its record and Python gets a copy with a life of its own. `m` must not be
  // null, so callers skip or exclude empty entries first. Two calls for one mode give two separate
  // records.
  std::unique_ptr<orv::DispMode> copy = velkcal::CopyMode(*m);
  if (!copy) Refuse("", "a mode could not be copied");
  return std::shared_ptr<const orv::DispMode>(copy.release());
}

// --- a panel ---------------------------------------------------------------

struct Model {
  // Filled in by Panel's constructor and const from then on. The views (ColorMode, Fate,
  // PanelFileView) rely on that: they keep an index or a kind and look the entry up at each
  // access, which stays valid since the lists do not change.
  velkcal::PanelModel model;
  // Kept beyond construction because Check reads the files again later and must set the same root
  // for it.
  std::string root;
  bool combine = false;
};

struct Asset {
  // Each method below interprets this payload afresh through ReadAssetContents and picks the
  // fields that apply to the kind found.
  velk::HwConfigPayload payload;  // shares the service's record
  py::object Enabled() const {
    velkcal::AssetContents c = velkcal::ReadAssetContents(payload);
    // A record that carries no enable flag gives None, which Python code can tell from False, a
    // flag that is there and off.
    return c.has_enable ? py::object(py::bool_(c.enable)) : py::none();
  }
  std::string Kind() const {
    switch (velkcal::ReadAssetContents(payload).kind) {
      case velkcal::AssetContents::Kind::kBytes:
        return "bytes";
      case velkcal::AssetContents::Kind::kGamma:
        return "table";
      case velkcal::AssetContents::Kind::kDetail:
        return "detail";
      case velkcal::AssetContents::Kind::kBlob:
        return "blob";
      default:
        return "unknown";
    }
  }
  py::object Data() const {
    velkcal::AssetContents c = velkcal::ReadAssetContents(payload);
    if (c.kind == velkcal::AssetContents::Kind::kGamma) {
      // The three tables' words, channel after channel.
      std::vector<uint32_t> words;
      // The channels lie in three separate vectors and are joined into one run of words. With 1024
      // entries each that makes 3072 words, or 12288 bytes, in the byte order of the host.
      for (const auto* ch : {&c.gamma->c0, &c.gamma->c1, &c.gamma->c2}) {
        words.insert(words.end(), ch->begin(), ch->end());
      }
      // `words` is a local vector, and Bytes copies out of it before it is destroyed.
      return Bytes(words.data(), words.size() * sizeof(uint32_t));
    }
    // None stands for a record with nothing to show. A record that has an address but no length
    // still gives an array, an empty one.
    if (c.bytes == nullptr && c.length == 0) return py::none();
    return Bytes(c.bytes, c.length);
  }
  py::object TableArray() const {
    velkcal::AssetContents c = velkcal::ReadAssetContents(payload);
    if (c.kind != velkcal::AssetContents::Kind::kGamma) return py::none();
    // Table wants its three channels side by side in one array, so the vectors are gathered into
    // one here, at the price of a copy.
    const std::vector<uint32_t> t[3] = {c.gamma->c0, c.gamma->c1, c.gamma->c2};
    return Table(t);
  }
  py::object Dither() const {
    velkcal::AssetContents c = velkcal::ReadAssetContents(payload);
    if (c.kind != velkcal::AssetContents::Kind::kGamma) return py::none();
    return py::make_tuple(c.gamma->dither_enable, c.gamma->dither_strength);
  }
  py::object DeEnable() const {
    velkcal::AssetContents c = velkcal::ReadAssetContents(payload);
    if (c.kind != velkcal::AssetContents::Kind::kDetail) return py::none();
    return py::int_(c.de_enable);
  }
  py::dict Summary() const {
    return FromJson(velkcal::AssetJson(payload)).cast<py::dict>();
  }
};

// A view of one listed colour mode: the shared model and a position in its list. It keeps the
// whole model alive, so a ColorMode remains usable after the Panel it came from is gone.
struct ColorMode {
  std::shared_ptr<const Model> m;
  size_t index;
  const velkcal::ListedMode& l() const { return m->model.color_modes[index]; }
  py::object Source() const {
    // SourceOf finds the fate of the display mode that this listed mode came from. Null means it
    // could not be named, which Python sees as None here and in SourceMode.
    const velkcal::ModeFate* f = m->model.SourceOf(index);
    if (f == nullptr) return py::none();
    return FromJson(velkcal::SourceJson(m->model, *f));
  }
  py::object SourceMode() const {
    const velkcal::ModeFate* f = m->model.SourceOf(index);
    if (f == nullptr) return py::none();
    // The fate gives the file's kind and a position in that file's mode list, empty entries
    // counted. That position is therefore not one into the list PanelFileView::Modes returns,
    // which leaves the empty entries out.
    const velkcal::PanelFile& file = m->model.File(f->kind);
    return py::cast(
        DisplayMode{Shared(file.modes[static_cast<size_t>(f->mode_index)]),
                    velkcal::KindName(f->kind)});
  }
  std::vector<Asset> Assets(bool hardware) const {
    std::vector<Asset> out;
    // Both lists have the same type, so the conditional yields a reference to one of them and the
    // list itself is not copied.
    for (const auto& a : hardware ? l().hardware : l().software) {
      out.push_back({a});
    }
    return out;
  }
  py::object AssetNamed(const std::string& name) const {
    // The hardware list is searched first, so a name present in both groups gives the hardware
    // asset. The software asset of that name can still be reached through the `software_assets`
    // list.
    for (const auto* group : {&l().hardware, &l().software}) {
      for (const auto& a : *group) {
        if (a.name == name) return py::cast(Asset{a});
      }
    }
    return py::none();
  }
};

// What became of one display mode, held as the shared model and a position in its `fates`. The
// dict and the text lines are both derived from that same entry whenever they are asked for.
struct Fate {
  std::shared_ptr<const Model> m;
  size_t index;
  const velkcal::ModeFate& f() const { return m->model.fates[index]; }
  py::dict Json_() const {
    return FromJson(velkcal::FateJson(m->model, f())).cast<py::dict>();
  }
  // Explain's words: the merge lines, then the outcome line.
  std::vector<std::string> Lines() const {
    // The outcome is added last, so the final line is the outcome line and the list is not empty
    // even when there was nothing to say about merging.
    std::vector<std::string> lines = velkcal::MergeLines(m->model, f());
    lines.push_back(velkcal::OutcomeLine(m->model, f()));
    return lines;
  }
};

// A view of one of the model's three files, found by its kind. A file that is missing has a view
// too; its state and its empty path say so.
struct PanelFileView {
  std::shared_ptr<const Model> m;
  velkcal::FileKind kind;
  const velkcal::PanelFile& f() const { return m->model.File(kind); }
  std::vector<DisplayMode> Modes() const {
    std::vector<DisplayMode> out;
    // Entries of the list may be null and are skipped, as Shared dereferences what it is given.
    // Every access copies the modes again, so code that loops over them does better to keep the
    // list.
    for (const auto& mode : f().modes) {
      if (mode) out.push_back({Shared(mode), velkcal::KindName(kind)});
    }
    return out;
  }
};

// A plain copy of a checker's finding, with the report's path put beside it, so it needs neither
// the model nor the report afterwards.
struct Finding {
  std::string file;
  int line;
  std::string severity;
  std::string text;
  std::string Repr() const {
    // Puts the parts in the order compilers use, as in "a.xml:12: error: text"; the line is 0 when
    // the finding concerns the file as a whole.
    return file + ":" + std::to_string(line) + ": " + severity + ": " + text;
  }
};

// Holds what the constructor read. The lists and the display modes come from that reading, while
// Check goes back to the files, so its findings can be about a newer state than `fates` shows.
struct Panel {
  std::shared_ptr<const Model> m;

  Panel(const std::string& name, const std::string& root, bool combine) {
    // The name and the root are checked before the CallScope is made: a bad argument is refused
    // without waiting for another thread's call and without touching the library's settings.
    NoNul(name, "the panel name");
    auto model = std::make_shared<Model>();
    model->root = CheckedRoot(root);
    model->combine = combine;
    CallScope scope(model->root);
    velkcal::ModelOptions options;
    options.combine = combine;
    std::string error;
    // The scope covers the whole build, because the root, the log channels and the combiner
    // property have to stay this call's while the files are read. A refusal leaves through an
    // exception, and the scope puts them back on the way.
    if (!velkcal::BuildPanelModel(name, options, &scope.logs(), &model->model,
                                  &error)) {
      Refuse(velkcal::PanelSubject(name), error);
    }
    // A build that succeeds is not enough: a panel lacking the files it needs is refused here, so
    // that Python does not get a Panel with nothing in it.
    std::string missing = velkcal::MissingFilesProblem(model->model);
    if (!missing.empty()) Refuse(velkcal::PanelSubject(name), missing);
    // Assigned last. From here the model is reachable only as const, and every view made from this
    // Panel shares it.
    m = model;
  }

  std::vector<ColorMode> Modes() const {
    std::vector<ColorMode> out;
    // The views are made in the service's order, and the position becomes the `index` Python sees.
    // Each holds a shared pointer and a number, so the list is cheap to make and copies no mode.
    for (size_t i = 0; i < m->model.color_modes.size(); ++i) {
      out.push_back({m, i});
    }
    return out;
  }
  std::vector<Fate> Fates() const {
    std::vector<Fate> out;
    for (size_t i = 0; i < m->model.fates.size(); ++i) out.push_back({m, i});
    return out;
  }
  std::vector<Finding> Check() const {
    // The constructor's scope ended with the constructor, so the panel's root must be set again
    // before the files are read.
    CallScope scope(m->root);
    std::vector<velkcal::FileReport> reports;
    std::string error;
    if (!velkcal::CheckPanel(m->model.panel, &scope.logs(), &reports, &error)) {
      Refuse(velkcal::PanelSubject(m->model.panel), error);
    }
    std::vector<Finding> out;
    for (const velkcal::FileReport& r : reports) {
      if (!r.read_error.empty()) {
        out.push_back({r.path, 0, "error", "cannot read: " + r.read_error});
      }
      for (const velkcal::Finding& f : r.findings) {
        out.push_back({r.path, f.line, f.error ? "error" : "warning", f.text});
      }
    }
    return out;
  }
  py::object FindMode(int mode_id,
                      const std::optional<std::string>& kind) const {
    // The initial value has no effect by itself: `wanted` is compared only when `kind` was given,
    // and then KindFromName has set it or the call has ended in a ValueError.
    velkcal::FileKind wanted = velkcal::FileKind::kGeneric;
    if (kind && !velkcal::KindFromName(*kind, &wanted)) {
      throw py::value_error("kind is generic, factory or user");
    }
    for (const velkcal::PanelFile* file :
         {&m->model.generic, &m->model.factory, &m->model.user}) {
      // Without a kind the three files are searched in the order generic, factory, user and the
      // first match wins. If the generic and the user file both hold mode 3, the user's is found
      // only with kind="user".
      if (kind && wanted != file->kind) continue;
      for (const auto& mode : file->modes) {
        if (mode && mode->mode_info.mode_id == mode_id) {
          return py::cast(
              DisplayMode{Shared(mode), velkcal::KindName(file->kind)});
        }
      }
    }
    return py::none();
  }
};

// --- one file --------------------------------------------------------------

struct CalibrationFile {
  // One file read on its own, outside any panel. The constructor does all the reading and copies
  // or takes over what it needs, so the properties later work without the library or a CallScope.
  std::string path;
  velkcal::FileKind kind;
  std::vector<std::shared_ptr<const orv::DispMode>> modes;
  std::optional<int> default_mode;
  std::shared_ptr<const orv::DispLuts> luts;

  CalibrationFile(const std::string& p, const std::string& root,
                  const std::optional<std::string>& kind_name)
      : path(p) {
    NoNul(p, "the path");
    const std::string host_root = CheckedRoot(root);
    // The path suggests the kind, and a kind given by the caller then replaces it. The result
    // matters beyond the label, since it is passed to the reader of the text below.
    kind = velkcal::KindFromPath(p);
    if (kind_name && !velkcal::KindFromName(*kind_name, &kind)) {
      throw py::value_error("kind is generic, factory or user");
    }
    // Made before the read, not just before the parsing: the device-path branch goes through the
    // library's file layer, which depends on the process-wide root set here.
    CallScope scope(host_root);
    // Under a root other than "/", `path` is a device path, read through the
    // library's file layer as velkcal's dump reads it: a link (or a "..")
    // leading out of the root is refused, not followed on the host.
    std::string content;
    std::string reason;
    const bool read = root == "/"
                          ? velkcal::ReadRegularFile(p, &content, &reason)
                          : velkcal::ReadDeviceFile(p, &content, &reason);
    if (!read) Refuse(p, "cannot read: " + reason);
    velkcal::FileContents contents;
    std::string error;
    if (!velkcal::ReadCalibrationText(&scope.logs(), content, p, kind,
                                      &contents, &error)) {
      Refuse(p, error);
    }
    // Empty entries are dropped, so each pointer in `modes` can be dereferenced without a test, as
    // the `mode` lookup does. The copies are needed because `contents` ends with the constructor.
    for (const auto& mode : contents.modes) {
      if (mode) modes.push_back(Shared(mode));
    }
    // The value that marks a file without a default is not passed on as though it were a mode id;
    // the optional stays empty and Python sees None.
    if (contents.default_mode != velkcal::kNoDefault) {
      default_mode = contents.default_mode;
    }
    luts = std::move(contents.top_luts);
  }
};

// --- the user file ---------------------------------------------------------

struct UserFile {
  // Holds a name and a root, not the file: each method opens its own scope and looks at the file
  // as it is at that moment. Changes made elsewhere between two calls are therefore seen.
  std::string panel;
  std::string root;

  UserFile(const std::string& p, const std::string& r)
      : panel(p), root(CheckedRoot(r)) {
    // A NUL has to be excluded here because List passes the name to the storage as a C string,
    // where it would select another panel's file.
    NoNul(panel, "the panel name");
    if (panel.empty()) {
      throw py::value_error(
          "a panel name is needed (without one the user storage would use "
          "the generic file's names)");
    }
    CallScope scope(root);  // the library's refusal is logged
    // An empty path is how the library says that it does not take the name. The file itself need
    // not exist, so an object can be made for a panel whose first app mode is still to be saved.
    if (velkcal::UserEditPath(panel).empty()) {
      Refuse(velkcal::PanelSubject(panel),
             "the library refuses this panel name");
    }
  }

  std::string Path() const {
    CallScope scope(root);
    // Prefers a file that is already there and otherwise names the one a save would create. The
    // answer can thus change after the first save.
    std::string existing = velkcal::ExistingPath(orv::kFileTypeUser, panel);
    return existing.empty() ? velkcal::UserEditPath(panel) : existing;
  }

  // The modes and default, refused when the file exists but does not load.
  py::dict List() const {
    CallScope scope(root);
    std::string path;
    // Separates three cases: a problem is refused, a path without a problem is a file that loads,
    // and an empty path means there is no file yet. The last is not an error: the result then has
    // no modes, None as default and the path a save would use.
    std::string problem = velkcal::UserFileProblem(panel, &scope.logs(), &path);
    if (!problem.empty()) Refuse(path, problem);
    py::list modes;
    py::object def = py::none();
    if (!path.empty()) {
      std::unique_ptr<orv::VelkMobileXmlStorage> storage(
          orv::VelkMobileXmlStorage::Init(panel.c_str()));
      if (!storage) {
        Refuse(velkcal::PanelSubject(panel),
               "the library refuses this panel name");
      }
      std::unique_ptr<orv::ModeInfoList> list(storage->EnumerateModes());
      // The list is owned by the unique_ptr and may be null, in which case the loop does not run.
      // The attributes are converted to Python objects before the list and the storage are
      // destroyed.
      for (int i = 0; list && i < list->num_modes; ++i) {
        modes.append(FromJson(velkcal::ModeInfoJson(list->modes[i])));
      }
      int id = storage->GetDefaultModeId();
      // Two values stand for "no default" here, and neither may reach Python as a mode id, so both
      // leave `def` at None.
      if (id != velkcal::kNoDefault && id != -1) def = py::int_(id);
    } else {
      path = velkcal::UserEditPath(panel);
    }
    py::dict d;
    d["path"] = path;
    d["default_mode"] = def;
    d["modes"] = modes;
    return d;
  }

  // Called before each change, so that a user file that exists but does not load is refused and
  // left as it is. It uses the caller's scope, which keeps the lock held from this check through
  // the change that follows.
  void Editable(CallScope& scope) const {
    std::string path;
    std::string problem = velkcal::UserFileProblem(panel, &scope.logs(), &path);
    if (!problem.empty()) Refuse(path, problem + "; not changed");
  }

  // Every change goes through here, with the one storage call that differs passed as `change`; the
  // integer it returns is the library's result code. The callbacks capture locals of the calling
  // method by reference, so they must not be kept beyond this call.
  void Run(CallScope& scope, bool dry_run,
           const std::function<int(orv::VelkMobileXmlStorage*)>& change) const {
    velkcal::EditRefusal refusal;
    if (!velkcal::RunUserChange(panel, dry_run, &scope.logs(), change,
                                &refusal)) {
      // A status of 0 means the refusal did not come with a result code, so it becomes None in
      // Python and not a 0 that would read as success.
      Refuse(refusal.subject, refusal.reason,
             refusal.status != 0 ? std::optional<int>(refusal.status)
                                 : std::nullopt);
    }
  }

  int Save(const DisplayMode& source, const std::string& name,
           const py::object& gamma, const py::object& inverse_gamma,
           bool make_default, bool dry_run) const {
    // Tested before the scope is opened and the mode copied. The limit is in bytes, so a name with
    // characters outside ASCII reaches it with fewer than 255 characters.
    if (!velkcal::AppModeNameFits(name)) {
      throw py::value_error("a name has 1 to 255 bytes and no NUL");
    }
    CallScope scope(root);
    // The tables, name and default flag are written into this copy. The DisplayMode passed in
    // shares its record with other Python objects, which must not see the change.
    std::unique_ptr<orv::DispMode> mode = velkcal::CopyMode(*source.mode);
    if (!mode) Refuse("", "the mode could not be copied");
    // The inverse gamma comes first, so when both arrays are bad the error is about that one. A
    // table given as None is passed over and the copy keeps the source's.
    const std::pair<const py::object*, uint32_t> tables[] = {
        {&inverse_gamma, velkcal::kFeatureIgc}, {&gamma, velkcal::kFeatureGc}};
    for (const auto& t : tables) {
      if (t.first->is_none()) continue;
      velkcal::TableKind kind = velkcal::TableKindOf(t.second);
      orv::DispFeature* f = mode->features[t.second];
      velkcal::GammaTable old;
      // Only a table that is already there can be replaced: the new codes are written into the
      // existing payload, and decoding the old one supplies the length they must have.
      if (f == nullptr || !velkcal::DecodeGammaTable(*f, &old)) {
        throw py::value_error(std::string("the mode has no ") + kind.name +
                              " table to change");
      }
      std::vector<uint32_t> channels[3];
      // This may run Python code of the object passed in while the CallScope is held. If that code
      // calls this module again on the same thread, the recursive lock lets it through.
      ChannelsFrom(*t.first, kind.code_range, channels);
      // Comparing one channel is enough, since ChannelsFrom fills all three from the rows of one
      // array. A mode with 1024 entries per channel refuses a (3, 256) array; nothing is resampled
      // here.
      if (channels[0].size() != old.channels[0].size()) {
        throw py::value_error(std::string("the ") + kind.name + " table has " +
                              std::to_string(old.channels[0].size()) +
                              " entries per channel, " + "not " +
                              std::to_string(channels[0].size()));
      }
      if (!velkcal::WriteGammaChannels(channels, f)) {
        throw py::value_error(std::string("the ") + kind.name +
                              " payload cannot take the table");
      }
    }
    // The mode is finished before the user file is looked at, so a bad table or name fails without
    // reaching the storage.
    velkcal::MakeAppMode(name, make_default, mode.get());
    Editable(scope);
    Run(scope, dry_run,
        [&](orv::VelkMobileXmlStorage* s) { return s->SaveMode(mode.get()); });
    // Read after the save, since the storage writes the id it chose into the record. After a dry
    // run it is the id given on the scratch copy, and no such mode is in the real file.
    return mode->mode_info.mode_id;
  }

  void Rename(int id, const std::string& name, bool dry_run) const {
    if (!velkcal::AppModeNameFits(name)) {
      throw py::value_error("a name has 1 to 255 bytes and no NUL");
    }
    CallScope scope(root);
    Editable(scope);
    // The storage takes the name through a pointer to writable characters, so it gets a buffer of
    // its own with a terminating NUL. AppModeNameFits has excluded a NUL inside the name, which
    // would have cut it short.
    std::vector<char> n(name.begin(), name.end());
    n.push_back('\0');
    Run(scope, dry_run, [&](orv::VelkMobileXmlStorage* s) {
      return s->RenameMode(id, n.data());
    });
  }

  // Removing the default leaves the file's default naming no mode, which
  // the storage allows; as velkcal's remove, it is said (a UserWarning).
  void Remove(int id, bool dry_run) const {
    // Declared outside the block because it is used after the scope has ended. The warning below
    // can run Python code, a filter or a display hook, and that should not happen with the lock
    // held.
    py::object default_id;
    {
      CallScope scope(root);
      Editable(scope);
      // The default is read before the removal, to compare the id with what the file named until
      // then. List opens a CallScope inside this one, which works because the lock is recursive
      // and the thread is the same.
      default_id = List()["default_mode"];
      Run(scope, dry_run,
          [&](orv::VelkMobileXmlStorage* s) { return s->RemoveMode(id); });
    }
    // The None test guards the cast to int. The warning is also given for a dry run, where it
    // tells what the real removal would lead to.
    if (!default_id.is_none() && default_id.cast<int>() == id) {
      const std::string warning =
          "mode " + std::to_string(id) +
          " was the default of the user file, which now names no mode: set "
          "another with set_default()";
      // A nonzero result means that the caller's filters turn warnings into exceptions, and the
      // error set must then be passed on. The removal has already been made at this point and is
      // not undone by it.
      if (PyErr_WarnEx(PyExc_UserWarning, warning.c_str(), 1) != 0) {
        throw py::error_already_set();
      }
    }
  }

  void SetDefault(int id, bool force, bool dry_run) const {
    // Without `force` the id must be among the modes List returns. A panel with no user file has
    // an empty list, so every id is refused; a file that does not load is refused by List itself.
    if (!force) {
      bool held = false;
      for (const auto& m : List()["modes"].cast<py::list>()) {
        held = held || m["mode_id"].cast<int>() == id;
      }
      if (!held) {
        Refuse(velkcal::UserEditPath(panel),
               "the user file holds no mode " + std::to_string(id) +
                   ": a default that names no mode is refused (force=True "
                   "sets it anyway)");
      }
    }
    CallScope scope(root);
    Editable(scope);
    Run(scope, dry_run,
        [&](orv::VelkMobileXmlStorage* s) { return s->SetDefaultMode(id); });
  }
};

// --- curves ----------------------------------------------------------------

// The table a curve is for, by its word ("igc", "gc"); with none, the one
// whose default code range `code_range` is.
velkcal::TableKind CurveTableKind(const std::optional<std::string>& table,
                                  uint32_t code_range) {
  // A table given by name wins, and the range is not compared with it, so a gamma curve may use a
  // range of its own. Without a name, 4095 selects inverse gamma and 1023 gamma; a range such as
  // 2047 belongs to neither and needs the name.
  velkcal::TableKind kind;
  if (table) {
    if (!velkcal::TableKindFromName(*table, &kind)) {
      throw py::value_error("table is \"igc\" or \"gc\"");
    }
    return kind;
  }
  if (code_range == velkcal::kIgcCodeRange) {
    return velkcal::TableKindOf(velkcal::kFeatureIgc);
  }
  if (code_range == velkcal::kGcCodeRange) {
    return velkcal::TableKindOf(velkcal::kFeatureGc);
  }
  throw py::value_error(
      "give table=\"igc\" or \"gc\": the code range names neither");
}

py::array_t<uint32_t> ReadCurves(const std::string& text, size_t entries,
                                 uint32_t code_range,
                                 const std::optional<std::string>& table,
                                 const std::optional<std::string>& scale,
                                 bool force) {
  // The arguments are all checked before the text is parsed, so a wrong call gives a ValueError,
  // and velk.Error is left for what is wrong with the curve itself.
  if (entries < 2 || entries > 1024) {
    throw py::value_error("entries is 2 to 1024");
  }
  CheckCodeRange(code_range);
  const velkcal::TableKind kind = CurveTableKind(table, code_range);
  // kUnknown leaves the scale to what the file says about itself. A `scale` argument replaces it,
  // for files that do not say.
  velkcal::CurveScale wanted = velkcal::CurveScale::kUnknown;
  if (scale) {
    if (*scale == "raw") {
      wanted = velkcal::CurveScale::kRaw;
    } else if (*scale == "normalised") {
      wanted = velkcal::CurveScale::kNormalised;
    } else {
      throw py::value_error("scale is \"raw\" or \"normalised\"");
    }
  }
  velkcal::CurveRows rows;
  velkcal::CurveError bad;
  if (!velkcal::ReadCurveFile(text, code_range, wanted, &rows, &bad)) {
    Refuse(bad.line > 0 ? "line " + std::to_string(bad.line) : "", bad.reason);
  }
  // The checks of `velkcal curves import`: a curve it refuses is refused
  // here too, unless forced (then said as warnings).
  const velkcal::CurveVerdict verdict = velkcal::JudgeCurve(
      rows, velkcal::CurveTargetFor(kind, code_range, entries));
  // Refused even with force=True: without a scale it is not known what the numbers mean, so there
  // is nothing that could be read anyway.
  if (!verdict.unknown_scale.empty()) Refuse("", verdict.unknown_scale);
  if (!verdict.faults.empty() && !force) {
    std::string why;
    // All the faults go into one message, separated by semicolons, so the caller can deal with
    // them together and not one per attempt.
    for (const std::string& f : verdict.faults) why += f + "; ";
    Refuse("", why + "not a curve of the " + kind.name +
                   " table (force=True reads it anyway)");
  }
  // Faults are still present here only when `force` was given; each then becomes a warning of its
  // own. Where the filters make warnings exceptions, the first one ends the call and no table is
  // returned.
  for (const std::string& f : verdict.faults) {
    if (PyErr_WarnEx(PyExc_UserWarning, f.c_str(), 1) != 0) {
      throw py::error_already_set();
    }
  }
  // Notes are not grounds for refusal: they are given as warnings with or without `force`.
  for (const std::string& note : verdict.notes) {
    if (PyErr_WarnEx(PyExc_UserWarning, note.c_str(), 1) != 0) {
      throw py::error_already_set();
    }
  }
  // The rows of the file need not be as many as the table's entries; the fit produces `entries`
  // values per channel, and the result has the shape (3, entries).
  velkcal::FittedTable fitted = velkcal::FitToTable(rows, entries, code_range);
  return Table(fitted.channels);
}

std::string WriteCurves(const py::object& curves, const std::string& format,
                        std::optional<uint32_t> range,
                        const std::string& description,
                        const std::string& created,
                        const std::optional<std::string>& kind_word) {
  // "csv-normalised" is split into the format "csv" and a flag, since the lookup takes the two
  // apart. Any name it does not know ends in the ValueError.
  bool normalised = format == "csv-normalised";
  velkcal::CurveFormat f;
  if (!velkcal::CurveFormatFromName(normalised ? "csv" : format, normalised,
                                    &f)) {
    throw py::value_error("format is csv, csv-normalised or cal");
  }
  // As `curves export` needs --table: a default range of one table would
  // label the other's curve (a gamma table written as inverse gamma).
  if (!range && !kind_word) {
    throw py::value_error(
        "give table=\"igc\" or \"gc\" (or the code_range): the file says "
        "which table it is for");
  }
  // A range that is given is used as it stands, even beside a table name. Without one the name
  // must be there, by the test above, so the 0 passed here is not looked at and the table's own
  // range is taken.
  const uint32_t code_range =
      range ? *range : CurveTableKind(kind_word, 0).code_range;
  CheckCodeRange(code_range);
  std::vector<uint32_t> channels[3];
  // The codes are checked against the range that goes into the header, so the file cannot hold a
  // value above the maximum it states.
  ChannelsFrom(curves, code_range, channels);
  // Again one channel speaks for all three. The upper limit matches that of ReadCurves; a single
  // entry can be written, although ReadCurves fits to no fewer than 2.
  if (channels[0].empty() || channels[0].size() > 1024) {
    throw py::value_error("a table has 1 to 1024 entries per channel");
  }
  velkcal::CurveHeader header;
  header.description = description;
  header.code_range = code_range;
  header.created = created;
  // A CAL file names its table, so that it cannot go into the other one.
  if (kind_word || code_range == velkcal::kIgcCodeRange ||
      code_range == velkcal::kGcCodeRange) {
    // Reached with a table name or with a range that belongs to one table, so the lookup cannot
    // fail. With any other range and no name the header keeps its initial type, because there is
    // nothing to tell the table from.
    header.feature_type = CurveTableKind(kind_word, code_range).type;
  }
  return velkcal::WriteCurveFile(channels, header, f);
}

}  // namespace

PYBIND11_MODULE(_velk, mod) {
  mod.doc() =
      "The colour-mode library's calibration database and service, with "
      "velkcal's panel model: every verdict is the library's.";

  py::object base = py::reinterpret_borrow<py::object>(PyExc_RuntimeError);
  // The function returns a new reference, which is stolen here so that `err` owns it; RuntimeError
  // above is a borrowed one. With RuntimeError as its base, velk.Error is also caught by code that
  // handles only that.
  py::object err = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
      "velk.Error",
      "A refusal of the library or the model. `subject` is the file or "
      "panel it is about, `reason` the library's own words, `status` the "
      "library's result code where it gave one (else None). Nothing is "
      "written on a refusal.",
      base.ptr(), nullptr));
  // The global takes no reference of its own. The extra one added below makes up for it, because
  // `err` gives up its reference when the initialisation returns.
  error_type = err.ptr();
  mod.attr("Error") = err;
  err.inc_ref();  // kept for the life of the process, as the module's

  // No constructor is bound, so Python gets Finding objects only from `check`. The same holds for
  // the other classes below without a py::init: their invariants, such as a filled slot or a valid
  // index, are set up in C++ alone.
  py::class_<Finding>(mod, "Finding",
                      "One finding of `check`: the file, its line (0: the "
                      "file as a whole), 'error' or 'warning', the text.")
      .def_readonly("file", &Finding::file)
      .def_readonly("line", &Finding::line)
      .def_readonly("severity", &Finding::severity)
      .def_readonly("text", &Finding::text)
      .def("__repr__", &Finding::Repr);

  py::class_<Feature>(mod, "Feature",
                      "One feature of a display mode as the database reads "
                      "it; `data` is a copy of its payload.")
      .def_property_readonly("feature_type",
                             [](const Feature& f) { return f.type; })
      .def_property_readonly(
          "name", [](const Feature& f) { return velkcal::FeatureName(f.type); })
      .def_property_readonly("enabled",
                             [](const Feature& f) { return !f.f().disable; })
      .def_property_readonly("data_size",
                             [](const Feature& f) { return f.f().data_size; })
      .def_property_readonly("data", &Feature::Data,
                             "The payload bytes (numpy uint8, a copy).")
      .def_property_readonly(
          "table", &Feature::TableArray,
          "Inverse gamma (7) and gamma (8): the table as a (3, N) uint32 "
          "array (channels R, G, B); None for other types.")
      .def_property_readonly("dither", &Feature::Dither,
                             "(on, strength) of a table's payload, or None.");

  py::class_<DisplayMode>(mod, "DisplayMode",
                          "A display mode of a calibration file as the "
                          "database reads it.")
      .def_property_readonly(
          "mode_id",
          [](const DisplayMode& m) { return m.mode->mode_info.mode_id; })
      .def_property_readonly(
          "name", [](const DisplayMode& m) { return m.mode->mode_info.name; })
      .def_readonly("kind", &DisplayMode::kind,
                    "The file it was read from: generic, factory, user, or "
                    "'' for a file read alone.")
      .def_property_readonly("attributes", &DisplayMode::Attributes,
                             "Its attributes and user values as a dict.")
      .def_property_readonly("features", &FeaturesOf)
      .def(
          "feature",
          [](const DisplayMode& m, uint32_t type) -> py::object {
            // Tested before the Feature is made, as its methods rely on a filled slot. A type out
            // of range also ends here and gives None, not an IndexError.
            if (m.Feature(type) == nullptr) return py::none();
            return py::cast(Feature{m.mode, type});
          },
          py::arg("feature_type"),
          "The feature of `feature_type` (0 to 29), or None.")
      .def_property_readonly(
          "gamma",
          [](const DisplayMode& m) { return TableOf(m, velkcal::kFeatureGc); },
          "The gamma table (feature 8) as (3, N) uint32, or None.")
      .def_property_readonly(
          "inverse_gamma",
          [](const DisplayMode& m) { return TableOf(m, velkcal::kFeatureIgc); },
          "The inverse-gamma table (feature 7) as (3, N) uint32, or None.")
      .def_property_readonly(
          "pcc_lut",
          [](const DisplayMode& m) { return PccArray(m.mode->luts); },
          "The PCC LUT as (packets, 4) uint32 words, or None.")
      .def("__repr__", [](const DisplayMode& m) {
        return "<velk.DisplayMode " +
               std::to_string(m.mode->mode_info.mode_id) + " \"" +
               m.mode->mode_info.name + "\">";
      });

  py::class_<Asset>(mod, "Asset",
                    "A hardware or software asset of a colour mode, as the "
                    "service hands it out.")
      .def_property_readonly("name",
                             [](const Asset& a) { return a.payload.name; })
      .def_property_readonly("size",
                             [](const Asset& a) { return a.payload.size; })
      .def_property_readonly("enabled", &Asset::Enabled,
                             "True or False, None for a record without it.")
      .def_property_readonly("kind", &Asset::Kind,
                             "bytes, table, detail, blob or unknown.")
      .def_property_readonly(
          "data", &Asset::Data,
          "The record's payload as numpy uint8 (a copy); for a table, its "
          "three channels' 32-bit words one after the other.")
      .def_property_readonly("table", &Asset::TableArray,
                             "PostBlendIGC, PostBlendGC: (3, N) uint32.")
      .def_property_readonly("dither", &Asset::Dither,
                             "(on, strength) of a table, or None.")
      .def_property_readonly("de_enable", &Asset::DeEnable)
      .def_property_readonly("summary", &Asset::Summary,
                             "The asset as `velkcal modes --json` shows it.")
      .def("__repr__", [](const Asset& a) {
        return "<velk.Asset " + a.payload.name + ">";
      });

  py::class_<ColorMode>(mod, "ColorMode",
                        "A colour mode as the service lists it.")
      .def_readonly("index", &ColorMode::index)
      .def_property_readonly(
          "gamut", [](const ColorMode& c) { return c.l().mode.gamut; })
      .def_property_readonly(
          "gamma", [](const ColorMode& c) { return c.l().mode.gamma; },
          "The gamma word of the key, an int (a DisplayMode's `gamma` is its "
          "table; here the table is asset('PostBlendGC').table).")
      .def_property_readonly(
          "intent", [](const ColorMode& c) { return c.l().mode.intent; })
      .def_property_readonly(
          "key",
          [](const ColorMode& c) {
            // A tuple can serve as a dict key in Python, which makes it easy to match modes of two
            // panels by gamut, gamma and intent.
            return py::make_tuple(c.l().mode.gamut, c.l().mode.gamma,
                                  c.l().mode.intent);
          },
          "(gamut, gamma, intent), the service's key of the mode.")
      .def_property_readonly(
          "intent_name",
          [](const ColorMode& c) { return c.l().mode.intent_name; })
      .def_property_readonly(
          "words",
          [](const ColorMode& c) {
            return FromJson(velkcal::ColorModeJson(c.l().mode));
          },
          "The colour mode as `velkcal modes --json` words it.")
      .def_property_readonly(
          "asset_names",
          [](const ColorMode& c) { return c.l().mode.asset_names; },
          "The asset names the service's mode record carries "
          "(['PostBlendHdrBlob'] for an HDR mode, else []); every asset is in "
          "hardware_assets and software_assets.")
      .def_property_readonly(
          "source", &ColorMode::Source,
          "The display mode it comes from (kind, path, mode_id, name, "
          "merged_with), None when the replay cannot name it.")
      .def_property_readonly("source_mode", &ColorMode::SourceMode,
                             "That display mode as a DisplayMode, or None.")
      .def_property_readonly("hardware_assets",
                             [](const ColorMode& c) { return c.Assets(true); })
      .def_property_readonly("software_assets",
                             [](const ColorMode& c) { return c.Assets(false); })
      .def("asset", &ColorMode::AssetNamed, py::arg("name"),
           "The asset of that name (hardware, then software), or None.")
      .def("__repr__", [](const ColorMode& c) {
        return "<velk.ColorMode " + std::to_string(c.index) + " (" +
               std::to_string(c.l().mode.gamut) + ", " +
               std::to_string(c.l().mode.gamma) + ", " +
               std::to_string(c.l().mode.intent) + ")>";
      });

  py::class_<Fate>(mod, "Fate",
                   "What the service's Init made of one display mode, as "
                   "`velkcal explain` gives it.")
      .def_property_readonly(
          "kind", [](const Fate& f) { return velkcal::KindName(f.f().kind); })
      .def_property_readonly("mode_id",
                             [](const Fate& f) { return f.f().mode_id; })
      .def_property_readonly("name", [](const Fate& f) { return f.f().name; })
      .def_property_readonly(
          "title", [](const Fate& f) { return velkcal::FateTitle(f.f()); },
          "'generic mode 1 \"sRGB\"'.")
      .def_property_readonly(
          "outcome",
          [](const Fate& f) { return velkcal::OutcomeName(f.f().outcome); },
          "listed, dropped or failed.")
      .def_property_readonly("details", &Fate::Json_,
                             "The fate as `velkcal explain --json` has it.")
      .def_property_readonly(
          "lines", &Fate::Lines,
          "The fate in explain's words: the merge (indented by two where a "
          "line belongs to the one above), then the outcome.")
      .def("__str__",
           [](const Fate& f) {
             std::string s = velkcal::FateTitle(f.f()) + "\n";
             // Every line is indented by two under the title. Merge lines that are already
             // indented keep their own two, so they stand four in and the nesting remains visible.
             for (const std::string& l : f.Lines()) s += "  " + l + "\n";
             return s;
           })
      .def("__repr__", [](const Fate& f) {
        return "<velk.Fate " + velkcal::FateTitle(f.f()) + ": " +
               velkcal::OutcomeName(f.f().outcome) + ">";
      });

  py::class_<PanelFileView>(mod, "PanelFile",
                            "One of the panel's three files as the library "
                            "reads it.")
      .def_property_readonly(
          "kind",
          [](const PanelFileView& v) { return velkcal::KindName(v.kind); })
      .def_property_readonly("path",
                             [](const PanelFileView& v) -> py::object {
                               // A file that is missing has an empty path in the model; None keeps
                               // that apart from a real path. `candidates` is there for the names
                               // that were tried.
                               if (v.f().path.empty()) return py::none();
                               return py::str(v.f().path);
                             })
      .def_property_readonly(
          "candidates", [](const PanelFileView& v) { return v.f().candidates; })
      .def_property_readonly(
          "state",
          [](const PanelFileView& v) {
            return velkcal::FileStateName(v.f().state);
          },
          "missing, read or unusable.")
      .def_property_readonly(
          "problem", [](const PanelFileView& v) { return v.f().problem; })
      .def_property_readonly(
          "default_mode",
          [](const PanelFileView& v) { return v.f().default_mode; })
      .def_property_readonly("modes", &PanelFileView::Modes);

  py::class_<Panel>(mod, "Panel",
                    "A panel as the library and its service see it: its "
                    "three files, what Init made of every display mode, and "
                    "the colour modes the service lists.")
      .def(py::init<const std::string&, const std::string&, bool>(),
           py::arg("name"), py::arg("root") = "/", py::arg("combine") = false,
           "Reads the panel `name` under the filesystem root `root`. With "
           "combine=True the factory calibration is merged (the combiner "
           "property is set for this call only). Raises velk.Error when the "
           "library refuses the name or the panel has no generic or factory "
           "file.")
      .def_property_readonly("name",
                             [](const Panel& p) { return p.m->model.panel; })
      .def_property_readonly("root", [](const Panel& p) { return p.m->root; })
      .def_property_readonly("merging",
                             [](const Panel& p) { return p.m->model.merging; })
      .def_property_readonly("modes", &Panel::Modes,
                             "The colour modes the service lists, in order.")
      .def_property_readonly("fates", &Panel::Fates,
                             "The fate of every display mode of the generic "
                             "and factory file, in Init's order.")
      .def("explain", &Panel::Fates, "The same as `fates`.")
      .def("check", &Panel::Check,
           "The findings of `velkcal check` over the panel's three files as "
           "they are now.")
      .def_property_readonly(
          "warnings", [](const Panel& p) { return p.m->model.warnings; },
          "A line per file the service skips.")
      .def_property_readonly(
          "files",
          [](const Panel& p) {
            // The result has three entries in a fixed order whatever the panel has, so code can
            // rely on the positions; whether a file was read is in the `state` of its entry.
            return std::vector<PanelFileView>{
                {p.m, velkcal::FileKind::kGeneric},
                {p.m, velkcal::FileKind::kFactory},
                {p.m, velkcal::FileKind::kUser}};
          },
          "generic, factory, user.")
      .def("display_mode", &Panel::FindMode, py::arg("mode_id"),
           py::arg("kind") = py::none(),
           "The display mode `mode_id` of the generic, factory or user file "
           "(in that order, or the one `kind` names), or None.");

  py::class_<CalibrationFile>(mod, "CalibrationFile",
                              "One calibration file read by the library's "
                              "database the way it reads a panel's file.")
      .def(py::init<const std::string&, const std::string&,
                    const std::optional<std::string>&>(),
           py::arg("path"), py::arg("root") = "/", py::arg("kind") = py::none(),
           "With a root other than '/', `path` is a device path under it. "
           "`kind` (generic, factory, user) defaults to what the path says. "
           "Raises velk.Error when the database cannot read the file.")
      .def_readonly("path", &CalibrationFile::path)
      .def_property_readonly(
          "kind",
          [](const CalibrationFile& f) { return velkcal::KindName(f.kind); })
      .def_readonly("default_mode", &CalibrationFile::default_mode)
      .def_property_readonly("modes",
                             [](const CalibrationFile& f) {
                               // The modes here share the records of the CalibrationFile and are
                               // not copied. Their kind is left empty, which marks a mode that was
                               // read from a single file and not through a panel.
                               std::vector<DisplayMode> out;
                               for (const auto& m : f.modes)
                                 out.push_back({m, ""});
                               return out;
                             })
      .def_property_readonly(
          "pcc_lut",
          [](const CalibrationFile& f) { return PccArray(f.luts.get()); },
          "The file's top-level PCC LUT as (packets, 4) uint32, or None.")
      .def(
          "mode",
          [](const CalibrationFile& f, int id) -> py::object {
            // The first mode with the id is returned, so a second one with the same id can be
            // reached only through `modes`. An id the file does not hold gives None.
            for (const auto& m : f.modes) {
              if (m->mode_info.mode_id == id)
                return py::cast(DisplayMode{m, ""});
            }
            return py::none();
          },
          py::arg("mode_id"));

  // The options of the changing methods are keyword-only, so that a bare True cannot be taken for
  // `dry_run` when it was meant for `force` or `default`.
  py::class_<UserFile>(mod, "UserFile",
                       "The panel's user file, changed through the "
                       "library's user storage. Every change takes "
                       "dry_run=True, which makes it on a scratch copy and "
                       "writes nothing.")
      .def(py::init<const std::string&, const std::string&>(), py::arg("panel"),
           py::arg("root") = "/",
           "`panel` is the panel's name (a Panel's `name`), `root` the "
           "filesystem root, as for Panel. Raises velk.Error when the library "
           "refuses the name.")
      .def_readonly("panel", &UserFile::panel)
      .def_readonly("root", &UserFile::root)
      .def_property_readonly(
          "path", &UserFile::Path,
          "The user file's device path (under `root`): the one that exists, "
          "else the one a save creates.")
      .def("list", &UserFile::List,
           "{'path', 'default_mode', 'modes': [attributes of each app "
           "mode]}.")
      .def("save", &UserFile::Save, py::arg("mode"), py::arg("name"),
           py::kw_only(), py::arg("gamma") = py::none(),
           py::arg("inverse_gamma") = py::none(), py::arg("default") = false,
           py::arg("dry_run") = false,
           "Saves a copy of `mode` named `name` as a new app mode, with its "
           "gamma and inverse-gamma tables replaced by the (3, N) arrays "
           "given. Returns the id the storage gave it.")
      .def("rename", &UserFile::Rename, py::arg("mode_id"), py::arg("name"),
           py::kw_only(), py::arg("dry_run") = false)
      .def("remove", &UserFile::Remove, py::arg("mode_id"), py::kw_only(),
           py::arg("dry_run") = false,
           "Removes the app mode `mode_id`. Removing the default leaves the "
           "file's default naming no mode, with a UserWarning.")
      .def("set_default", &UserFile::SetDefault, py::arg("mode_id"),
           py::kw_only(), py::arg("force") = false, py::arg("dry_run") = false,
           "A mode the file does not hold is refused unless force=True.");

  // `text` is the content of the file and not its path: the caller opens the file, and no
  // filesystem root plays a part.
  mod.def("read_curves", &ReadCurves, py::arg("text"), py::arg("entries"),
          py::arg("code_range"), py::kw_only(), py::arg("table") = py::none(),
          py::arg("scale") = py::none(), py::arg("force") = false,
          "Reads a curve file's text (CSV or CAL, as `velkcal curves import` "
          "reads it) and fits it to `entries` entries of codes 0 to "
          "`code_range`: a (3, entries) uint32 array. `table` is \"igc\" or "
          "\"gc\" (by default the one whose code range `code_range` is); "
          "`scale` (\"raw\", \"normalised\") decides where the file does not "
          "say. A curve the import refuses (values outside the scale, a file "
          "naming the other table, inputs short of 0 to 1, a peak far below "
          "the code range) raises velk.Error unless force=True, which warns.");
  mod.def("write_curves", &WriteCurves, py::arg("curves"),
          py::arg("format") = "csv", py::arg("code_range") = py::none(),
          py::arg("description") = "", py::arg("created") = "", py::kw_only(),
          py::arg("table") = py::none(),
          "The text of `curves`, a (3, N) table, as `velkcal curves export` "
          "writes it: "
          "format csv, csv-normalised or cal. A CAL file names its table "
          "(`table`, \"igc\" or \"gc\", by default the one whose code range "
          "`code_range` is). Give `table` or `code_range`; without "
          "`code_range`, the table's own (4095 igc, 1023 gc).");
  // The two ranges are exported so that Python code can pass them as `code_range`; each also
  // selects its table when `table` is left out.
  mod.attr("IGC_CODE_RANGE") = velkcal::kIgcCodeRange;
  mod.attr("GC_CODE_RANGE") = velkcal::kGcCodeRange;
}

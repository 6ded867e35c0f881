/*
 * Converts between JSON and typed fields by having a record's visit function offer its fields by
 * name to a FieldVisitor. On reading, file bytes become text, then a checked JSON object, then a
 * frame of entries from which each visited field takes its own; nested lists and structs push
 * further frames. The first failure is kept in the reader and turns later visits into no-ops,
 * since a visit returns nothing. On writing, a stack of JSON containers mirrors that nesting, and
 * Put adds to the innermost one. ReadRecord and WriteRecord run these steps for records held as
 * text.
 */
#include "engine/assets/json_fields.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"

namespace wm {

using nlohmann::json;

namespace {

void LineColumn(std::string_view text, size_t offset, size_t& line, size_t& column) {
    line = 1;
    column = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
}

// Bounds the nesting before parsing, so a hostile file cannot exhaust the stack of whoever walks
// the parsed tree.
bool CheckDepth(std::string_view text, size_t& where) {
    // Openings and closings are counted without matching their kinds; mismatched brackets are left
    // to the parser, which runs after this. With a limit of 64, the 65th bracket open at once
    // fails and `where` is its offset.
    int depth = 0;
    // Brackets inside strings are not nesting. `escaped` covers the one character after a
    // backslash, so the escaped quote in "a\"[" does not end the string and the bracket after it
    // stays uncounted.
    bool inString = false, escaped = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > json_limits::kMaxDepth) {
                where = i;
                return false;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// The article is part of the text because callers put it straight after "not " in their messages.
// The three number types read alike: they differ only in how nlohmann stores the value.
std::string KindOf(const json& j) {
    switch (j.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return "a boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
            return "a number";
        case json::value_t::string:
            return "a string";
        case json::value_t::array:
            return "an array";
        case json::value_t::object:
            return "an object";
        default:
            return "an unusual value";
    }
}

// Takes both letter cases; -1 marks any other character, which the colour visitor turns into a
// refusal.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool ParseJsonObject(std::string_view text, const std::string& file, json& out,
                     std::string& error) {
    size_t line, column, where = 0;
    // Done on the raw text, so a tree that is too deep is not built at all. The position is worked
    // out only on failure, as that means a second walk over the text.
    if (!CheckDepth(text, where)) {
        LineColumn(text, where, line, column);
        error = fmt::format("{}: line {}, column {}: nesting deeper than {} levels", file, line,
                            column, json_limits::kMaxDepth);
        return false;
    }
    try {
        // Empty text and anything but white space after the top-level value are parse errors too.
        out = json::parse(text.begin(), text.end());
    } catch (const json::parse_error& e) {
        std::string what = e.what();
        // Keep nlohmann's "line L, column C: ..." and drop its id prefix.
        auto at = what.find("line ");
        error = fmt::format("{}: {}", file, at == std::string::npos ? what : what.substr(at));
        return false;
    } catch (const std::exception& e) {
        // Not every failure is a parse_error: a number too large for a double, such as 1e999,
        // arrives as another nlohmann exception, without a line to keep.
        error = fmt::format("{}: {}", file, e.what());
        return false;
    }
    // Valid JSON can also be an array or a bare value, which has no named members for the reader
    // to hand out.
    if (!out.is_object()) {
        error = fmt::format("{}: the top level must be an object, not {}", file, KindOf(out));
        return false;
    }
    return true;
}

bool ReadTextFile(const std::string& fullPath, std::string& out, std::string& error,
                  ReadFailure* failure, size_t maxBytes) {
    // Sets the reason and the message together and returns false, so that each exit is a single
    // `return fail(...)`.
    auto fail = [&](ReadFailure why, std::string message) {
        if (failure) *failure = why;
        error = fmt::format("{}: {}", fullPath, message);
        return false;
    };
    // Cleared first, so a caller reusing the variable does not see an earlier reason after a
    // success.
    if (failure) *failure = ReadFailure::None;
    struct stat st {};
    if (::stat(fullPath.c_str(), &st) != 0) {
        // Saved at once, since later library calls may overwrite errno. ENOTDIR means that a
        // parent in the path is not a folder, so nothing can lie there and it counts as missing.
        int e = errno;
        if (e == ENOENT || e == ENOTDIR) return fail(ReadFailure::Missing, "no such file");
        return fail(ReadFailure::Unreadable, fmt::format("cannot be read ({})", std::strerror(e)));
    }
    if (S_ISDIR(st.st_mode)) return fail(ReadFailure::NotAFile, "is a folder, not a file");
    // Never opened: a device or pipe could block or never end.
    if (!S_ISREG(st.st_mode)) return fail(ReadFailure::NotAFile, "is not a regular file");
    // Non-blocking, and checked again: the path may have been replaced since.
    int fd = ::open(fullPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(ReadFailure::Unreadable, "cannot be opened");
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(ReadFailure::NotAFile, "is not a regular file");
    }
    // Uses the size from fstat on the open file, not the one from the earlier stat, which may
    // belong to another file by now.
    if (size_t(st.st_size) > maxBytes) {
        ::close(fd);
        return fail(ReadFailure::TooLarge,
                    fmt::format("{} bytes, more than the limit of {}", st.st_size, maxBytes));
    }
    // One byte past the size tells a file that grew while read; it is read to the bound only.
    out.assign(size_t(st.st_size) + 1 > maxBytes ? maxBytes : size_t(st.st_size) + 1, '\0');
    size_t done = 0;
    // One read may return fewer bytes than asked for, so it goes on until the buffer is full or
    // the end is reached. An interrupted call (EINTR) has read nothing and is repeated.
    while (done < out.size()) {
        ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return fail(ReadFailure::Unreadable, "reading failed");
        }
        if (n == 0) break;
        done += size_t(n);
    }
    ::close(fd);
    // Cuts off the unused padding: a 10-byte file gets an 11-byte buffer, reads 10, then 0, and
    // ends as 10. An empty file gives an empty string and still succeeds.
    out.resize(done);
    return true;
}

// Escapes in a single pass, so the "~" of a fresh "~1" is not escaped again: the key "a/b~" is
// appended as "/a~1b~0". Without escaping, a slash in a key would read as one more level.
std::string JsonPointerAppend(const std::string& pointer, std::string_view key) {
    std::string out = pointer;
    out += '/';
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

std::string ReadableTypeName(const char* mangled) {
    // __cxa_demangle allocates its result with malloc, so it has to be released with free and not
    // delete. A name it cannot decode is returned as given.
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

// ---- reader ----

JsonFieldReader::JsonFieldReader(ObjectResolver objects, AssetResolver assets)
    : resolveObject(std::move(objects)), resolveAsset(std::move(assets)) {}

// Clears the last outcome first, so one reader can serve several reads in turn. Entries hold plain
// pointers to the JSON values and the file name, so both must outlive this call.
bool JsonFieldReader::Read(std::vector<Entry> fields,
                           const std::function<void(FieldVisitor&)>& visitFields) {
    failed = false;
    firstError.clear();
    Frame f;
    f.entries = std::move(fields);
    return ReadFrame(std::move(f), visitFields);
}

bool JsonFieldReader::Read(const json& object, const std::string& file, const std::string& pointer,
                           const std::function<void(FieldVisitor&)>& visitFields) {
    Entry whole{"", &object, pointer, &file, nullptr};
    if (!object.is_object()) {
        // This exit does not reach the other Read, which does the clearing; with an old failure
        // still set, Fail would keep the old message.
        failed = false;
        firstError.clear();
        Fail(whole, fmt::format("expected an object of fields, not {}", KindOf(object)));
        return false;
    }
    return Read(MembersOf(whole).entries, visitFields);
}

// Each member inherits the file and origin of its parent and extends the pointer by its own key,
// so an error deep inside still names its full place.
JsonFieldReader::Frame JsonFieldReader::MembersOf(const Entry& at) {
    Frame f;
    for (auto it = at.value->begin(); it != at.value->end(); ++it)
        f.entries.push_back(
            {it.key(), &it.value(), JsonPointerAppend(at.pointer, it.key()), at.file, at.origin});
    return f;
}

bool JsonFieldReader::ReadFrame(Frame frame, const std::function<void(FieldVisitor&)>& visit) {
    // One flag for each entry, all unset. Take sets them during the visit, and what is left unset
    // afterwards is a member that no field asked for.
    frame.taken.assign(frame.entries.size(), false);
    frames.push_back(std::move(frame));
    visit(*this);
    Frame done = std::move(frames.back());
    frames.pop_back();
    // Must come before the search for leftovers: after a failure Take hands out nothing, so known
    // members would look unknown.
    if (failed) return false;
    for (size_t i = 0; i < done.entries.size(); ++i) {
        if (done.taken[i]) continue;
        const Entry& e = done.entries[i];
        // Refuse stops at the first leftover, while Skip logs each one and the read still
        // succeeds.
        if (unknownMembers == UnknownMembers::Refuse) {
            Fail(e, "unknown field");
            return false;
        }
        Log::Warning(fmt::format("{}: {}: unknown member, skipped", e.file ? *e.file : "?",
                                 e.pointer.empty() ? "/" : e.pointer));
    }
    return true;
}

// Looks only in the innermost frame, so a name in a struct cannot match a member of its parent.
// Null means either that the field is absent or that the read has failed; in both cases the
// visitor leaves the field as it is. If the entries hold a key twice, the first is used and the
// second stays untaken. The pointer returned is valid while that frame lives.
const JsonFieldReader::Entry* JsonFieldReader::Take(std::string_view name) {
    if (failed || frames.empty()) return nullptr;
    Frame& f = frames.back();
    for (size_t i = 0; i < f.entries.size(); ++i)
        if (f.entries[i].key == name) {
            f.taken[i] = true;
            return &f.entries[i];
        }
    return nullptr;
}

// Only the first failure is recorded. An empty pointer, which stands for the whole document, is
// shown as "/".
void JsonFieldReader::Fail(const Entry& at, std::string_view message) {
    if (failed) return;
    failed = true;
    firstError = fmt::format("{}: {}: {}", at.file ? *at.file : std::string("?"),
                             at.pointer.empty() ? "/" : at.pointer, message);
}

void JsonFieldReader::Visit(std::string_view name, bool& v) {
    const Entry* e = Take(name);
    if (!e) return;
    if (!e->value->is_boolean())
        return Fail(*e, "expected true or false, not " + KindOf(*e->value));
    v = e->value->get<bool>();
}

void JsonFieldReader::Visit(std::string_view name, int& v) {
    const Entry* e = Take(name);
    if (!e) return;
    const json& j = *e->value;
    // Tested before is_number_integer, which is true for unsigned values as well; a large unsigned
    // number read as int64_t could turn negative and pass the range check.
    if (j.is_number_unsigned()) {
        auto u = j.get<uint64_t>();
        if (u > uint64_t(INT_MAX)) return Fail(*e, "integer out of range");
        v = int(u);
    } else if (j.is_number_integer()) {
        auto i = j.get<int64_t>();
        if (i < INT_MIN || i > INT_MAX) return Fail(*e, "integer out of range");
        v = int(i);
    } else if (j.is_number_float()) {
        // A whole number written as a float is accepted: 1e3 and 5.0 give 1000 and 5, while 2.5 is
        // refused. The range is checked before the cast, since converting a double that does not
        // fit is undefined.
        double d = j.get<double>();
        if (d != std::floor(d)) return Fail(*e, "expected an integer, not a fraction");
        if (d < double(INT_MIN) || d > double(INT_MAX)) return Fail(*e, "integer out of range");
        v = int(d);
    } else {
        Fail(*e, "expected an integer, not " + KindOf(j));
    }
}

void JsonFieldReader::Visit(std::string_view name, int64_t& v) {
    const Entry* e = Take(name);
    if (!e) return;
    const json& j = *e->value;
    if (j.is_number_unsigned()) {
        auto u = j.get<uint64_t>();
        // The upper half of the unsigned range, from 2^63 on, has no int64_t value.
        if (u > uint64_t(INT64_MAX)) return Fail(*e, "integer out of range");
        v = int64_t(u);
    } else if (j.is_number_integer()) {
        v = j.get<int64_t>();
    } else if (j.is_number_float()) {
        // Large whole numbers written with an exponent or a decimal point go through a double,
        // which is exact only up to 2^53; plain integers take the branches above and keep every
        // digit.
        double d = j.get<double>();
        if (d != std::floor(d)) return Fail(*e, "expected an integer, not a fraction");
        // 2^63 itself is one past the largest value.
        if (!(d >= -0x1p63 && d < 0x1p63)) return Fail(*e, "integer out of range");
        v = int64_t(d);
    } else {
        Fail(*e, "expected an integer, not " + KindOf(j));
    }
}

void JsonFieldReader::Visit(std::string_view name, float& v) {
    const Entry* e = Take(name);
    if (!e) return;
    if (!e->value->is_number()) return Fail(*e, "expected a number, not " + KindOf(*e->value));
    double d = e->value->get<double>();
    // Compared as a double before narrowing: 1e39 is finite as a double but beyond the largest
    // float, about 3.4e38. Digits finer than a float holds are rounded without an error.
    if (!std::isfinite(d) || std::fabs(d) > double(FLT_MAX)) return Fail(*e, "number out of range");
    v = float(d);
}

void JsonFieldReader::Visit(std::string_view name, double& v) {
    const Entry* e = Take(name);
    if (!e) return;
    if (!e->value->is_number()) return Fail(*e, "expected a number, not " + KindOf(*e->value));
    double d = e->value->get<double>();
    if (!std::isfinite(d)) return Fail(*e, "number out of range");
    v = d;
}

void JsonFieldReader::Visit(std::string_view name, std::string& v) {
    const Entry* e = Take(name);
    if (!e) return;
    if (!e->value->is_string()) return Fail(*e, "expected a string, not " + KindOf(*e->value));
    v = e->value->get<std::string>();
}

// Requires exactly `n` items. On failure `out` may be partly written, which is why the callers
// pass a local array and set the field only on success.
bool JsonFieldReader::Floats(const Entry& at, float* out, size_t n) {
    const json& j = *at.value;
    if (!j.is_array() || j.size() != n) {
        Fail(at, fmt::format("expected an array of {} numbers", n));
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (!j[i].is_number()) {
            Fail(at,
                 fmt::format("expected an array of {} numbers; item {} is {}", n, i, KindOf(j[i])));
            return false;
        }
        double d = j[i].get<double>();
        if (!std::isfinite(d) || std::fabs(d) > double(FLT_MAX)) {
            Fail(at, fmt::format("item {} out of range", i));
            return false;
        }
        out[i] = float(d);
    }
    return true;
}

void JsonFieldReader::Visit(std::string_view name, Vector2& v) {
    const Entry* e = Take(name);
    float f[2];
    if (e && Floats(*e, f, 2)) v = {f[0], f[1]};
}
void JsonFieldReader::Visit(std::string_view name, Vector3& v) {
    const Entry* e = Take(name);
    float f[3];
    if (e && Floats(*e, f, 3)) v = {f[0], f[1], f[2]};
}
void JsonFieldReader::Visit(std::string_view name, Vector4& v) {
    const Entry* e = Take(name);
    float f[4];
    if (e && Floats(*e, f, 4)) v = {f[0], f[1], f[2], f[3]};
}

void JsonFieldReader::Visit(std::string_view name, Quaternion& v) {
    const Entry* e = Take(name);
    if (!e) return;
    float f[4];
    // The length decides the meaning: three numbers are Euler angles, four are a quaternion.
    if (e->value->is_array() && e->value->size() == 3) {
        if (Floats(*e, f, 3)) v = Quat::Euler(f[0], f[1], f[2]);
        return;
    }
    if (!e->value->is_array() || e->value->size() != 4)
        return Fail(*e, "expected [x, y, z, w] or Euler degrees [x, y, z]");
    if (!Floats(*e, f, 4)) return;
    // The JSON order is x, y, z, w, but this constructor takes w first.
    Quaternion q(f[3], f[0], f[1], f[2]);
    float len = glm::length(q);
    // Written as !(len > ...) so that a nan fails too. The length can also be infinite with finite
    // components, because squaring large ones overflows a float. What passes is scaled to length
    // 1: [0, 0, 0, 2] becomes [0, 0, 0, 1].
    if (!(len > 1e-6f) || !std::isfinite(len)) return Fail(*e, "a rotation of length zero");
    v = q / len;
}

void JsonFieldReader::Visit(std::string_view name, Color& v) {
    const Entry* e = Take(name);
    if (!e) return;
    const json& j = *e->value;
    if (j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            // Alpha starts at 1 and stays so for the seven-character form, whose loop fills only
            // three channels.
            float c[4] = {1, 1, 1, 1};
            bool ok = true;
            // Takes two digits at a time after the '#'. Both allowed lengths are odd, so `i + 1`
            // stays inside the string. "#FF8000" gives 255/255 = 1, 128/255 = about 0.502 and 0.
            for (size_t i = 1, k = 0; i < s.size(); i += 2, ++k) {
                int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
                if (hi < 0 || lo < 0) ok = false;
                c[k] = float(hi * 16 + lo) / 255.0f;
            }
            if (ok) {
                v = Color(c[0], c[1], c[2], c[3]);
                return;
            }
        }
        return Fail(*e, "expected a colour \"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b, a]");
    }
    float c[4] = {1, 1, 1, 1};
    // Numbers in an array are used as they are, not divided by 255 and not limited to 0..1.
    if (j.is_array() && j.size() == 3) {
        if (Floats(*e, c, 3)) v = Color(c[0], c[1], c[2], 1);
        return;
    }
    if (!j.is_array() || j.size() != 4)
        return Fail(*e, "expected a colour \"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b, a]");
    if (Floats(*e, c, 4)) v = Color(c[0], c[1], c[2], c[3]);
}

void JsonFieldReader::VisitObjectRef(std::string_view name, const ObjectRefSlot& slot) {
    const Entry* e = Take(name);
    if (!e) return;
    // An explicit null clears the reference, unlike an absent member, which keeps the default.
    if (e->value->is_null()) {
        slot.ref->Reset();
        return;
    }
    if (!e->value->is_object() || !e->value->contains("ref"))
        return Fail(*e, "expected a reference {\"ref\": \"Path/To/Object\"} or null, not " +
                            KindOf(*e->value));
    std::string error;
    // The resolver is given the origin and pointer of the value, not the path in "ref". With no
    // resolver, or one that gives no reason, `error` is empty and the general message is used.
    Object* target = resolveObject ? resolveObject(e->origin, e->pointer, slot, error) : nullptr;
    if (!target)
        return Fail(*e, error.empty() ? "references to scene objects are not allowed here" : error);
    slot.assign(slot.ref, target);
}

void JsonFieldReader::VisitAssetRef(std::string_view name, const AssetRefSlot& slot) {
    const Entry* e = Take(name);
    if (!e) return;
    const json& j = *e->value;
    if (j.is_null()) {
        slot.assign(slot.field, nullptr);
        return;
    }
    // `it` is looked at only once `j` is known to be an object. A member beside "asset" is
    // refused, so a misspelt extra does not go unnoticed.
    auto it = j.is_object() ? j.find("asset") : j.end();
    if (!j.is_object() || it == j.end() || !it->is_string() || j.size() != 1)
        return Fail(*e, "expected an asset {\"asset\": \"Path/Name\"} or null");
    std::string error;
    auto asset = resolveAsset ? resolveAsset(slot.type, it->get<std::string>(), error) : nullptr;
    if (!asset) return Fail(*e, error.empty() ? "asset not found" : error);
    // The slot has the last word on the type: `assign` returns false when the asset does not fit
    // the field.
    if (!slot.assign(slot.field, asset))
        Fail(*e, fmt::format("asset \"{}\" is not a {}", it->get<std::string>(),
                             ReadableTypeName(slot.type.name())));
}

void JsonFieldReader::VisitList(std::string_view name, const ListSlot& slot) {
    const Entry* e = Take(name);
    if (!e) return;
    if (!e->value->is_array()) return Fail(*e, "expected an array, not " + KindOf(*e->value));
    size_t n = e->value->size();
    if (n > json_limits::kMaxListLength)
        return Fail(
            *e, fmt::format("{} items, more than the limit of {}", n, json_limits::kMaxListLength));
    // A copy, so the loop does not lean on an entry owned by the frame stack, which grows and
    // shrinks with each element.
    Entry list = *e;
    // Sized before the elements are read, because each is filled in place by index. An empty array
    // therefore empties the list, and a failure midway leaves the remaining items as `resize` made
    // them.
    slot.resize(slot.list, n);
    for (size_t i = 0; i < n && !failed; ++i) {
        // Each element gets a frame of its own with one entry under the empty name, so the element
        // must be visited as "" to be found. Its pointer ends in the index, as in "/items/2".
        Frame f;
        f.entries.push_back({"", &(*list.value)[i], list.pointer + "/" + std::to_string(i),
                             list.file, list.origin});
        void* l = slot.list;
        auto visitElement = slot.visitElement;
        ReadFrame(std::move(f), [&](FieldVisitor& v) { visitElement(l, i, v); });
    }
}

void JsonFieldReader::VisitStruct(std::string_view name, const StructSlot& slot) {
    const Entry* e = Take(name);
    if (!e) return;
    if (!e->value->is_object()) return Fail(*e, "expected an object, not " + KindOf(*e->value));
    // The nested record is checked for unknown members by itself, when its own frame ends.
    Frame f = MembersOf(*e);
    void* record = slot.record;
    auto visit = slot.visit;
    ReadFrame(std::move(f), [&](FieldVisitor& v) { visit(record, v); });
}

void JsonFieldReader::VisitEvent(std::string_view name, const EventSlot& slot) {
    const Entry* e = Take(name);
    if (!e) return;
    const json& j = *e->value;
    // Cleared before the value is checked, so null means no calls, and a refused value leaves the
    // event without its former ones. An absent member does not get this far and keeps them.
    slot.clearCalls(slot.event);
    if (j.is_null()) return;
    // Handles one call, whether it stands alone or in an array. Only the pointer differs, so that
    // an error names the item and not just the field.
    auto one = [&](const json& call, const std::string& pointer) {
        auto ref = call.is_object() ? call.find("ref") : call.end();
        auto op = call.is_object() ? call.find("call") : call.end();
        Entry at = *e;
        at.pointer = pointer;
        if (!call.is_object() || ref == call.end() || op == call.end() || !op->is_string() ||
            op->get_ref<const std::string&>().empty())
            return Fail(at,
                        "expected a call {\"ref\": \"Path/To/Object\", \"call\": \"Operation\"}");
        std::string error;
        const std::string& operation = op->get_ref<const std::string&>();
        Component* target =
            resolveCall ? resolveCall(e->origin, pointer, slot, operation, error) : nullptr;
        if (!target)
            return Fail(at, error.empty() ? "calls to scene objects are not allowed here" : error);
        // A target was found, but it may not offer this operation for the event's arguments; then
        // the slot refuses it.
        if (!slot.addCall(slot.event, target, operation))
            Fail(at, fmt::format("{} has no operation \"{}\" for this event", target->TypeName(),
                                 operation));
    };
    if (j.is_array()) {
        if (j.size() > json_limits::kMaxListLength) return Fail(*e, "too many calls");
        for (size_t i = 0; i < j.size() && !failed; ++i)
            one(j[i], e->pointer + "/" + std::to_string(i));
    } else {
        one(j, e->pointer);
    }
}

// ---- writer ----

json JsonFieldWriter::Write(const std::function<void(FieldVisitor&)>& visitFields) {
    json out = json::object();
    // The bottom of the stack is the result itself. The stack holds plain pointers to local
    // values, so it is cleared before `out` is returned.
    stack.assign(1, &out);
    visitFields(*this);
    stack.clear();
    return out;
}

namespace {
// Looks one level into arrays, which is enough for vectors and colours. Items of lists and members
// of structs have each passed through Put already. One bad component drops the whole value, so a
// vector is not written with too few numbers.
bool AllFinite(const json& j) {
    if (j.is_number_float()) return std::isfinite(j.get<double>());
    if (j.is_array())
        for (const json& item : j)
            if (item.is_number_float() && !std::isfinite(item.get<double>())) return false;
    return true;
}
}  // namespace

void JsonFieldWriter::Put(std::string_view name, json value) {
    // JSON has no inf or nan (they would be written as null, which no reader takes back).
    if (!AllFinite(value)) {
        Log::Warning(fmt::format("JSON: field \"{}\" is not a finite number; left out", name));
        return;
    }
    // In a list the innermost container is an array, so the name is ignored and order counts. In a
    // record the name is the key, and a later value under the same name replaces the earlier one.
    json& top = *stack.back();
    if (top.is_array())
        top.push_back(std::move(value));
    else
        top[std::string(name)] = std::move(value);
}

void JsonFieldWriter::VisitObjectRef(std::string_view name, const ObjectRefSlot& slot) {
    // A slot may hold an object or one of its components; both lead to a GameObject here, and an
    // empty reference leaves `go` null.
    Object* o = slot.ref->GetObject();
    const GameObject* go = nullptr;
    const Component* component = nullptr;
    if (auto* g = dynamic_cast<GameObject*>(o))
        go = g;
    else if ((component = dynamic_cast<Component*>(o)))
        go = &component->gameObject();
    if (!go || !root || !(&go->transform() == root || go->transform().IsChildOf(root)))
        return Put(name, nullptr);
    std::string path;
    // Built from the target upwards, each parent going in front: for root > Arm > Hand the path is
    // "Hand", then "Arm/Hand". The loop ends only at `root`, so it relies on the check above. The
    // root itself gives an empty path.
    for (const Transform* t = &go->transform(); t != root; t = t->parent())
        path = path.empty() ? t->gameObject().name : t->gameObject().name + "/" + path;
    json ref = {{"ref", path}};
    // Written only when the field wants a component, since the path alone names just the object.
    // The cast also matches types derived from Transform, and writes those as "Transform".
    if (component && !slot.wantsGameObject)
        ref["component"] = dynamic_cast<const Transform*>(component) ? std::string("Transform")
                                                                     : component->TypeName();
    Put(name, std::move(ref));
}

void JsonFieldWriter::VisitAssetRef(std::string_view name, const AssetRefSlot& slot) {
    // An asset without a path cannot be found again by a reader, so it is written as null.
    std::string path = slot.currentPath(slot.field);
    if (path.empty())
        Put(name, nullptr);
    else
        Put(name, json{{"asset", path}});
}

// Popped before Put: with the list still on top, Put would add it to itself instead of to its
// parent.
void JsonFieldWriter::VisitList(std::string_view name, const ListSlot& slot) {
    json list = json::array();
    stack.push_back(&list);
    for (size_t i = 0, n = slot.size(slot.list); i < n; ++i) slot.visitElement(slot.list, i, *this);
    stack.pop_back();
    Put(name, std::move(list));
}

// Same order as for lists: the members go into the local object while it is on top, and it joins
// its parent after the pop.
void JsonFieldWriter::VisitStruct(std::string_view name, const StructSlot& slot) {
    json record = json::object();
    stack.push_back(&record);
    slot.visit(slot.record, *this);
    stack.pop_back();
    Put(name, std::move(record));
}

// ---- plain records ----

bool ReadRecord(std::string_view text, const std::string& source,
                const std::function<void(FieldVisitor&)>& visitFields, std::string& error) {
    // Checked here because the text need not come from ReadTextFile, which applies the same limit
    // by default.
    if (text.size() > json_limits::kMaxFileBytes) {
        error = fmt::format("{}: {} bytes, more than the limit of {}", source, text.size(),
                            json_limits::kMaxFileBytes);
        return false;
    }
    json root;
    if (!ParseJsonObject(text, source, root, error)) return false;
    // Without resolvers, a reference to an object or asset is refused unless it is null.
    JsonFieldReader reader(nullptr, nullptr);
    reader.SetUnknownMembers(JsonFieldReader::UnknownMembers::Skip);
    if (!reader.Read(root, source, "", visitFields)) {
        error = reader.error();
        return false;
    }
    return true;
}

std::string WriteRecord(const std::function<void(FieldVisitor&)>& visitFields) {
    JsonFieldWriter writer;
    // -1 gives one line without spaces. Bytes that are not valid UTF-8 are replaced by U+FFFD; by
    // default `dump` would throw on them and the record would not be written.
    return writer.Write(visitFields).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace wm

// The Python module `velmora`: the station source over an installed extract or the central
// database, and the great-circle and sexagesimal functions of the model.
//
// Reads run with the GIL released, one at a time per source (a source keeps its result sets
// between calls, so it answers one question at a time); their results are copied out under the
// source's lock and become Python objects once the GIL is held again. The readers' questions to
// the user (message box, change folder, login) never block a script: the module answers them
// itself.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "common/Changefolder.h"
#include "common/Databaselogin.h"
#include "common/Exceptions.h"
#include "common/Showmsg.h"
#include "data/Tcentralsettings.h"
#include "data/Tdm_korva.h"
#include "data/Tdm_zelb.h"
#include "data/Tstationrow.h"
#include "data/Tstationsource.h"
#include "model/Gcbear.h"
#include "model/Gccoord.h"
#include "model/Gcdist.h"
#include "model/Geoconst.h"
#include "model/Rad2sexag.h"
#include "model/Rad2sexagfmt.h"
#include "model/Rad2sexagstring.h"
#include "model/Rad2sexagstringint.h"
#include "model/Sexag2rad.h"
#include "model/Tantennapattern.h"
#include "model/Tgeocoord.h"
#include "model/Tpattern.h"
#include "xbase/Xberror.h"

namespace py = pybind11;

namespace {

// ---- text ------------------------------------------------------------------------------------

// The library's texts are UTF-8 (converted from code page 1252 when read); a byte that is not
// still gives a str rather than an exception in the middle of a list.
py::str Str(const std::string& text) {
    PyObject* s =
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
    // Null here means decoding could not run at all, such as on memory failure. The Python error
    // is already set, so error_already_set carries it up unchanged.
    if (s == nullptr)
        throw py::error_already_set();
    // Steal, not borrow: the decode result is a new reference that the returned py::str must own,
    // or it would never be released.
    return py::reinterpret_steal<py::str>(s);
}

// Only the ASCII letters A to Z change; other bytes, including each byte of a multi-byte UTF-8
// letter, pass through as they are. Matching on the result is therefore case-blind only for ASCII
// spellings.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Case-blind: "FM", "Fm" and "fm" all give ttFm. The ValueError quotes the caller's own spelling,
// not the lowered one.
kv::TTxType ServiceOf(const std::string& service) {
    const std::string s = Lower(service);
    if (s == "fm")
        return kv::ttFm;
    if (s == "tv")
        return kv::ttTv;
    if (s == "am")
        return kv::ttAm;
    throw py::value_error("service must be \"fm\", \"tv\" or \"am\", not \"" + service + "\"");
}

// The accented spelling is compared as its UTF-8 bytes, which is how pybind11 hands a Python str
// to std::string.
kv::TLanguage LanguageOf(const std::string& language) {
    const std::string l = Lower(language);
    if (l == "en" || l == "english")
        return kv::lgEnglish;
    if (l == "fr" || l == "french" || l == "francais" || l == "français")
        return kv::lgFrench;
    throw py::value_error("language must be \"en\" or \"fr\", not \"" + language + "\"");
}

// ---- exceptions and the user seams -----------------------------------------------------------

// The exception classes, owned by the module object.
struct TErrorTypes {
    // Every pointer stays null until the module initialiser creates the classes. Raise and Warn
    // use them, so they can only run after import.
    PyObject* Error = nullptr;
    PyObject* ConvertError = nullptr;
    PyObject* RegistryError = nullptr;
    PyObject* XbaseError = nullptr;
    PyObject* UndefinedError = nullptr;
    PyObject* IndexOutOfRangeError = nullptr;
    PyObject* NullPointerError = nullptr;
    PyObject* PatternNotFoundError = nullptr;
    PyObject* WrongVersionError = nullptr;
    // Unlike the others, this one is a warning class. Warn raises it for each message box of a
    // call that succeeded.
    PyObject* MessageWarning = nullptr;
} errors;

// The message boxes a call shows, collected on the calling thread (the reads run on it, with
// the GIL released): they become the exception's `messages` when the call fails, warnings when
// it succeeds.
thread_local std::vector<std::string>* boxes = nullptr;

// Points the thread-local collector at one call's vector for the scope's lifetime. It keeps the
// previous pointer and puts it back, so scopes nest and the pointer is restored even when an
// exception unwinds through.
class TBoxScope {
  public:
    explicit TBoxScope(std::vector<std::string>& collected) : previous_(boxes) {
        boxes = &collected;
    }
    // The destructor restores rather than nulls, so an enclosing scope on the same thread keeps
    // collecting after an inner one ends.
    ~TBoxScope() { boxes = previous_; }
    // Copying would restore the saved pointer twice, so the scope cannot be copied or assigned.
    TBoxScope(const TBoxScope&) = delete;
    TBoxScope& operator=(const TBoxScope&) = delete;

  private:
    std::vector<std::string>* previous_;
};

// Replaces the library's message box. With caption "Load" and text "Bad file" the recorded line is
// "Load: Bad file"; with an empty caption it is just "Bad file". The reader gets the answer
// kv::SafeDefaultAnswer gives for the box's flags, as if the user had chosen it.
int AnswerMessageBox(const std::string& text, const std::string& caption, int flags) {
    const std::string shown = caption.empty() ? text : caption + ": " + text;
    // The collector is set only inside a TBoxScope on this thread. Elsewhere the text goes to
    // stderr, so it is not lost.
    if (boxes != nullptr)
        boxes->push_back(shown);
    else  // outside a call (a source saving as it is destroyed): as the headless default does
        std::fprintf(stderr, "velmora: %s\n", shown.c_str());
    return kv::SafeDefaultAnswer(flags);
}

// The handlers are process-wide and are installed once, at import. From then on, every reader of
// any source in the process gets these answers instead of a dialog.
void InstallHandlers() {
    kv::SetMessageBoxHandler(AnswerMessageBox);
    // Nobody can choose a folder or type a password from a script: the answer is Cancel, and
    // the reader then fails with its own text.
    kv::SetChangeFolderHandler([](const kv::TChangeFolderRequest&, std::string&) { return false; });
    // Returning false is Cancel; the login and the password are left empty.
    kv::SetDatabaseLoginHandler(
        [](const kv::TDatabaseLoginRequest&, std::string&, std::string&) { return false; });
}

py::list StrList(const std::vector<std::string>& texts) {
    py::list list;
    for (const std::string& text : texts) list.append(Str(text));
    return list;
}

// Builds an instance of the given class with the message as its argument and attaches the
// collected boxes as its messages list. It then makes that instance the pending Python error.
// error_already_set hands it to pybind11, which returns it to the caller. The type pointer is
// borrowed because the module's attribute owns the class.
[[noreturn]] void Raise(PyObject* type, const std::string& message,
                        const std::vector<std::string>& shown) {
    py::object error = py::reinterpret_borrow<py::object>(type)(Str(message));
    error.attr("messages") = StrList(shown);
    PyErr_SetObject(type, error.ptr());
    throw py::error_already_set();
}

// The library's exception classes, most derived first.
[[noreturn]] void RaiseFrom(const std::exception_ptr& failure,
                            const std::vector<std::string>& shown) {
    // Catch clauses are tried in order, so each library class must come before kv::Exception.
    // Otherwise the base clause would take it and every library failure would arrive as plain
    // Error.
    try {
        std::rethrow_exception(failure);
    } catch (const kv::EConvertError& e) {
        Raise(errors.ConvertError, e.Message, shown);
    } catch (const kv::ERegistryException& e) {
        Raise(errors.RegistryError, e.Message, shown);
    } catch (const kv::EXbaseError& e) {
        Raise(errors.XbaseError, e.Message, shown);
    } catch (const kv::EUndefinedError& e) {
        Raise(errors.UndefinedError, e.Message, shown);
    } catch (const kv::EIndexOutOfRange& e) {
        Raise(errors.IndexOutOfRangeError, e.Message, shown);
    } catch (const kv::ENullPointer& e) {
        Raise(errors.NullPointerError, e.Message, shown);
    } catch (const kv::EPatternNotFound& e) {
        Raise(errors.PatternNotFoundError, e.Message, shown);
    } catch (const kv::EWrongVersion& e) {
        Raise(errors.WrongVersionError, e.Message, shown);
    } catch (const kv::Exception& e) {
        Raise(errors.Error, e.Message, shown);
    } catch (const std::bad_alloc&) {
        // Rethrown as is rather than wrapped as Error, so that memory exhaustion stays a
        // MemoryError.
        throw;  // pybind11 makes it a MemoryError
    } catch (const std::exception& e) {
        Raise(errors.Error, e.what(), shown);
    }
}

// Each box becomes one MessageWarning, with stacklevel 2 so that it points at the script's line.
// If a warnings filter turns warnings into errors, PyErr_WarnEx returns -1 and that exception
// propagates; the result is then discarded.
void Warn(const std::vector<std::string>& shown) {
    for (const std::string& text : shown)
        if (PyErr_WarnEx(errors.MessageWarning, text.c_str(), 2) != 0)
            throw py::error_already_set();
}

// Runs `f` with the GIL released and the library's failures turned into Python exceptions: for
// the calls that need no source.
template <class F>
auto Released(F&& f) -> std::invoke_result_t<F&> {
    // The order of the two guards matters. They are destroyed in reverse order, so leaving the
    // block first takes the GIL back and then restores the collector. RaiseFrom and Warn build
    // Python objects, so they run only after that.
    std::vector<std::string> shown;
    std::exception_ptr failure;
    // The value is held in an optional so that a result type without a default constructor, such
    // as a unique_ptr, can be stored after the fact. Callers whose work has no value return true
    // for this reason.
    std::optional<std::invoke_result_t<F&>> result;
    {
        TBoxScope scope(shown);
        py::gil_scoped_release release;
        try {
            // f runs without the GIL, so it must touch no Python object. It returns plain C++
            // values that are converted later.
            result.emplace(f());
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure)
        RaiseFrom(failure, shown);
    Warn(shown);
    // No failure was recorded, so f returned and the optional is engaged.
    return std::move(*result);
}

// ---- results copied out of a source ----------------------------------------------------------

using TValue = std::optional<kv::TClientDataSet::TValue>;

// Rows of a station table, one value per field of the station row description (absent where
// this reader's table has no such field).
struct TRows {
    // Kind selects the field list that RowDict pairs with each row's values, by position.
    kv::TTxType Kind = kv::ttFm;
    std::vector<std::vector<TValue>> Rows;
};

// For each field of the station row description, the column is found by name, and its index can
// differ from one reader's table to another. A negative index, meaning no such column, stores an
// absent value that becomes None. The vector always has one entry per field, in field order.
std::vector<TValue> RowAt(const kv::TClientDataSet& table, kv::TTxType kind, int row) {
    std::vector<TValue> values;
    for (const kv::TStationField& field : kv::StationFields(kind)) {
        const int index = table.FindField(field.Name);
        values.push_back(index < 0 ? TValue() : TValue(table.Cell(row, index)));
    }
    return values;
}

// Reads records 0 to RecordCount()-1 by index and copies every value out. This copy is what lets
// the Python list be built after the source's lock is released.
TRows AllRows(const kv::TClientDataSet& table, kv::TTxType kind) {
    TRows rows;
    rows.Kind = kind;
    const int count = table.RecordCount();
    rows.Rows.reserve(static_cast<size_t>(count));
    for (int row = 0; row < count; ++row) rows.Rows.push_back(RowAt(table, kind, row));
    return rows;
}

// The variant is tested for string and then int; any other alternative is read as double. An int
// stays a Python int rather than becoming a float.
py::object ToPython(const TValue& value) {
    if (!value)
        return py::none();
    if (const auto* text = std::get_if<std::string>(&*value))
        return Str(*text);
    if (const auto* number = std::get_if<int>(&*value))
        return py::int_(*number);
    return py::float_(std::get<double>(*value));
}

// Values are matched to field names by index, which relies on RowAt having used the same
// StationFields(kind) list in the same order.
py::dict RowDict(kv::TTxType kind, const std::vector<TValue>& values) {
    py::dict dict;
    const std::vector<kv::TStationField>& fields = kv::StationFields(kind);
    for (size_t i = 0; i < fields.size(); ++i) dict[Str(fields[i].Name)] = ToPython(values[i]);
    return dict;
}

py::list RowList(const TRows& rows) {
    py::list list;
    for (const std::vector<TValue>& values : rows.Rows) list.append(RowDict(rows.Kind, values));
    return list;
}

using TPoints = std::vector<std::pair<double, double>>;

// Copies the (angle, value) pairs in the pattern's index order, so the list stays valid after the
// pattern object is gone.
TPoints PointsOf(const kv::TPattern& pattern) {
    TPoints points;
    for (int i = 0; i < pattern.Size(); ++i)
        points.emplace_back(pattern.GetPoint(i)->GetAngle(), pattern.GetPoint(i)->GetValue());
    return points;
}

// ---- code lists ------------------------------------------------------------------------------

using TCodes = std::vector<std::string>;
using TCodePairs = std::vector<std::pair<std::string, std::string>>;

// One row of the table that maps a family name and a service to a pair of the source's list
// methods, one for codes and one for descriptions.
struct TCodeFamilyEntry {
    const char* Family;
    int Kind;  // -1: no service
    void (kv::TStationSource::*Codes)(TCodes&);
    void (kv::TStationSource::*Descs)(TCodes&, const kv::TLanguage&);
};

// The static_casts pick each method's overload with exactly these parameters.
// KV_PY_FAMILY("class", kv::ttTv, TvClass), for example, yields GetTvClassCodeList and
// GetTvClassDescList.
#define KV_PY_FAMILY(family, kind, Name)                                              \
    {                                                                                 \
        family, kind,                                                                 \
            static_cast<void (kv::TStationSource::*)(TCodes&)>(                       \
                &kv::TStationSource::Get##Name##CodeList),                            \
            static_cast<void (kv::TStationSource::*)(TCodes&, const kv::TLanguage&)>( \
                &kv::TStationSource::Get##Name##DescList)                             \
    }
// Each (family, kind) pair occurs once. Country is the only entry with kind -1, so it is found
// without a service.
const TCodeFamilyEntry kFamilies[] = {
    KV_PY_FAMILY("banner", kv::ttFm, FmBanner),   KV_PY_FAMILY("banner", kv::ttTv, TvBanner),
    KV_PY_FAMILY("banner", kv::ttAm, AmBanner),   KV_PY_FAMILY("class", kv::ttFm, FmClass),
    KV_PY_FAMILY("class", kv::ttTv, TvClass),     KV_PY_FAMILY("class", kv::ttAm, AmClass),
    KV_PY_FAMILY("network", kv::ttFm, FmNetwork), KV_PY_FAMILY("network", kv::ttTv, TvNetwork),
    KV_PY_FAMILY("network", kv::ttAm, AmNetwork), KV_PY_FAMILY("country", -1, Country),
};
#undef KV_PY_FAMILY

// The code list sets the length. With three codes and two descriptions, the third code gets an
// empty description; descriptions beyond the last code are dropped.
TCodePairs Zip(const TCodes& codes, const TCodes& descs) {
    TCodePairs pairs;
    for (size_t i = 0; i < codes.size(); ++i)
        pairs.emplace_back(codes[i], i < descs.size() ? descs[i] : std::string());
    return pairs;
}

// ---- the source ------------------------------------------------------------------------------

class TSource {
  public:
    // TSource takes sole ownership of the source; only Run reaches it once constructed.
    explicit TSource(std::unique_ptr<kv::TStationSource> source) : source_(std::move(source)) {}

    // Runs `f` on the source with the GIL released, holding the source's lock.
    template <class F>
    auto Run(F&& f) -> std::invoke_result_t<F&, kv::TStationSource&> {
        // The lock is taken inside the released section. A thread waiting for another thread's
        // read therefore does not hold the GIL, and other Python threads keep running. Whatever f
        // returns is copied out before the lock drops.
        return Released([&] {
            std::lock_guard<std::mutex> lock(mutex_);
            return f(*source_);
        });
    }

    // Read without the lock or a GIL release.
    std::string Reader() const { return source_->ReaderName(); }

    // Any language other than lgEnglish is reported as "fr".
    std::string Language() {
        return Run([](kv::TStationSource& s) { return s.GetLanguage(); }) == kv::lgEnglish ? "en"
                                                                                           : "fr";
    }
    void SetLanguage(const std::string& language) {
        const kv::TLanguage l = LanguageOf(language);
        Run([l](kv::TStationSource& s) {
            s.SetLanguage(l);
            return true;
        });
    }

    // The service is checked before Run, so a bad service raises ValueError before any read. A
    // miss returns None; a hit returns the converted row, read while the lock is still held so
    // that no other call can move the current record first.
    py::object Find(const std::string& service, const std::string& callSign,
                    const std::string& banner) {
        const kv::TTxType kind = ServiceOf(service);
        const std::optional<std::vector<TValue>> row =
            Run([&](kv::TStationSource& s) -> std::optional<std::vector<TValue>> {
                bool found = false;
                if (kind == kv::ttFm) {
                    kv::TFm fm;
                    found = s.FmStationFind(callSign, banner, fm, false);
                } else if (kind == kv::ttTv) {
                    kv::TTv tv;
                    found = s.TvStationFind(callSign, banner, tv, false);
                } else {
                    kv::TAm am;
                    found = s.AmStationFind(callSign, banner, am);
                }
                if (!found)
                    return std::nullopt;
                // The row the find converted is the table's current one.
                const kv::TClientDataSet& table = s.StationTable(kind);
                return RowAt(table, kind, table.RecNo());
            });
        if (!row)
            return py::none();
        return RowDict(kind, *row);
    }

    // ListStations fills the kind's station table; the rows are copied under the lock. The Python
    // list is built only after Run has returned and the GIL is held again.
    py::list List(const std::string& service, const kv::TStationQuery& query) {
        const kv::TTxType kind = ServiceOf(service);
        return RowList(Run([&](kv::TStationSource& s) {
            s.ListStations(kind, query);
            return AllRows(s.StationTable(kind), kind);
        }));
    }

    py::list ListCity(const std::string& service, const std::string& prefix) {
        return List(service, kv::TStationQuery::Of(kv::TStationQuery::City, prefix));
    }
    py::list ListCallSign(const std::string& service, const std::string& prefix) {
        return List(service, kv::TStationQuery::Of(kv::TStationQuery::CallSign, prefix));
    }
    // Python None selects the AllChannels query; a number selects the Channel query with an empty
    // text.
    py::list ListChannel(const std::string& service, std::optional<int> channel) {
        if (!channel)
            return List(service, kv::TStationQuery::Of(kv::TStationQuery::AllChannels));
        return List(service, kv::TStationQuery::Of(kv::TStationQuery::Channel, {}, *channel));
    }
    // Latitude and longitude are taken as degrees through SetLatDeg and SetLonDeg. The radius is
    // passed as given.
    py::list ListCircle(const std::string& service, double latitude, double longitude,
                        double radius) {
        kv::TGeoCoord centre;
        centre.SetLatDeg(latitude);
        centre.SetLonDeg(longitude);
        return List(service,
                    kv::TStationQuery::Of(kv::TStationQuery::Circle, {}, 0, radius, centre));
    }

    // An absent result becomes None through pybind11's optional caster; otherwise each pair
    // becomes a 2-tuple in a list.
    std::optional<TPoints> Contour(const std::string& callSign, const std::string& banner,
                                   const std::string& name) {
        return Run([&](kv::TStationSource& s) -> std::optional<TPoints> {
            kv::TPattern pattern;
            if (!s.ReadContour(callSign, banner, name, pattern))
                return std::nullopt;
            return PointsOf(pattern);
        });
    }

    // If AntPatternKeyList returns false, the result is an empty list rather than None. The
    // first/next walk collects each key until the source reports no more, and the call sign and
    // banner it also returns are not used.
    std::vector<int> PatternKeys(const std::string& callSign, const std::string& banner) {
        return Run([&](kv::TStationSource& s) {
            std::vector<int> keys;
            if (!s.AntPatternKeyList(callSign, banner))
                return keys;
            std::string callSignBanner;
            int key = 0;
            for (bool more = s.AntPatternKeyFirst(callSignBanner, key); more;
                 more = s.AntPatternKeyNext(callSignBanner, key))
                keys.push_back(key);
            return keys;
        });
    }

    std::optional<TPoints> Pattern(int key) {
        return Run([&](kv::TStationSource& s) -> std::optional<TPoints> {
            kv::TAntennaPattern pattern;
            if (!s.AntPattern(key, pattern))
                return std::nullopt;
            return PointsOf(pattern);
        });
    }

    // Family and language are checked before any read, so an invalid one raises ValueError without
    // touching the source. Without a language, the source's own language is read inside Run, under
    // the lock.
    py::list Codes(const std::string& family, const std::optional<std::string>& service,
                   const std::optional<std::string>& country,
                   const std::optional<std::string>& language) {
        const std::string f = Lower(family);
        std::optional<kv::TLanguage> l;
        if (language)
            l = LanguageOf(*language);
        TCodePairs pairs;
        // Province is kept out of the table because its list methods also take the country.
        if (f == "province") {
            if (!country)
                throw py::value_error("the province list needs a country");
            pairs = Run([&](kv::TStationSource& s) {
                TCodes codes, descs;
                s.GetProvinceCodeList(codes, *country);
                s.GetProvinceDescList(descs, *country, l.value_or(s.GetLanguage()));
                return Zip(codes, descs);
            });
        } else {
            const TCodeFamilyEntry* entry = nullptr;
            // Country matches -1 whatever service is given. Another family takes its service's
            // kind, or -2 when there is none, which matches no entry. So codes("class",
            // service="TV") finds TvClass, while codes("banner") raises.
            const int kind = f == "country" ? -1
                             : service      ? static_cast<int>(ServiceOf(*service))
                                            : -2;
            // The loop keeps the last match, but because the (family, kind) pairs are unique there
            // is at most one.
            for (const TCodeFamilyEntry& e : kFamilies)
                if (f == e.Family && kind == e.Kind)
                    entry = &e;
            if (entry == nullptr)
                throw py::value_error(
                    "family must be \"banner\", \"class\" or \"network\" with a service, or "
                    "\"country\", or \"province\" with a country; not \"" +
                    family + "\"");
            // The member pointers are called on the locked source: codes first, then descriptions.
            pairs = Run([&](kv::TStationSource& s) {
                TCodes codes, descs;
                (s.*entry->Codes)(codes);
                (s.*entry->Descs)(descs, l.value_or(s.GetLanguage()));
                return Zip(codes, descs);
            });
        }
        // The tuples are built here, with the GIL held again.
        py::list list;
        for (const auto& [code, desc] : pairs) list.append(py::make_tuple(Str(code), Str(desc)));
        return list;
    }

    // Goes through Run, so it waits for any read in progress on another thread.
    void Close() {
        Run([](kv::TStationSource& s) {
            s.Disconnect();
            return true;
        });
    }

  private:
    // One mutex per source: a source answers one question at a time because it keeps its result
    // sets between calls.
    std::mutex mutex_;
    std::unique_ptr<kv::TStationSource> source_;
};

// A str or a path-like object (pathlib.Path), None staying absent.
std::optional<std::string> PathOf(const py::object& path) {
    // os.fspath accepts a str or any path-like object, and raises TypeError for other types.
    if (path.is_none())
        return std::nullopt;
    return py::module_::import("os").attr("fspath")(path).cast<std::string>();
}

// The language is validated before anything is built. Without a folder nothing is connected here,
// so a missing recently-used folder only shows at the first read.
std::unique_ptr<TSource> OpenExtract(const py::object& folderObject, const std::string& language) {
    const kv::TLanguage l = LanguageOf(language);
    const std::optional<std::string> folder = PathOf(folderObject);
    auto extract = std::make_unique<kv::TDM_ZELB>();
    extract->SetLanguage(l);
    // With a folder: that folder as it stands. Without: the recently-used list, at first read.
    if (folder)
        Released([&] {
            extract->ConnectTo(*folder);
            return true;
        });
    return std::make_unique<TSource>(std::move(extract));
}

// Building and connecting run inside Released, so settings errors and connection failures become
// the module's exceptions, with any boxes shown. The GIL is released while the connection is made.
std::unique_ptr<TSource> OpenCentral(const py::object& databaseObject, const std::string& backend,
                                     const std::string& schema, const std::string& language) {
    const kv::TLanguage l = LanguageOf(language);
    const std::optional<std::string> database = PathOf(databaseObject);
    std::unique_ptr<kv::TDM_KORVA> central = Released([&] {
        std::unique_ptr<kv::TDM_KORVA> c;
        if (database) {
            kv::TCentralSettings settings;
            settings.Backend = backend;
            settings.Database = *database;
            settings.Schema = schema;
            // The settings are checked before the TDM_KORVA is constructed, so invalid settings
            // fail before any connection attempt.
            settings.Check();
            c = std::make_unique<kv::TDM_KORVA>(settings);
        } else {
            c = std::make_unique<kv::TDM_KORVA>();  // the registry setting
        }
        c->SetLanguage(l);
        // Connected now, so a wrong file or server fails here rather than at the first read.
        c->Connect();
        return c;
    });
    return std::make_unique<TSource>(std::move(central));
}

// ---- geodesy ---------------------------------------------------------------------------------

double GcDistDeg(double lat1, double lon1, double lat2, double lon2) {
    // Degrees are converted to radians on the way in; the result is returned as it comes, which
    // the binding documents as km.
    return kv::GcDist(lat1 * kv::DegToRad, lon1 * kv::DegToRad, lat2 * kv::DegToRad,
                      lon2 * kv::DegToRad);
}

double GcBearDeg(double lat1, double lon1, double lat2, double lon2) {
    // GcBear gives the bearing in radians through its last argument; it is turned into degrees.
    // The distance it also returns is not used.
    double dist = -1, bear = 0;
    kv::GcBear(lat1 * kv::DegToRad, lon1 * kv::DegToRad, lat2 * kv::DegToRad, lon2 * kv::DegToRad,
               dist, bear);
    return bear * kv::RadToDeg;
}

// Only the angles are converted; the distance goes to GcCoord as given. The destination is read
// back in degrees.
std::pair<double, double> GcCoordDeg(double lat, double lon, double dist, double bear) {
    kv::TGeoCoord dest;
    kv::GcCoord(lat * kv::DegToRad, lon * kv::DegToRad, dist, bear * kv::DegToRad, dest);
    return {dest.GetLatDeg(), dest.GetLonDeg()};
}

// The three output fields are returned to Python as a tuple.
std::tuple<int, int, double> Rad2SexagFields(double rad) {
    int degrees = 0, minutes = 0;
    double seconds = 0;
    kv::Rad2Sexag(rad, degrees, minutes, seconds);
    return {degrees, minutes, seconds};
}

// Conversions that may throw the library's EConvertError, as Python exceptions.
template <class F>
auto Converting(F&& f) -> std::invoke_result_t<F&> {
    // Unlike Released, the GIL stays held and no boxes are collected, so the exception's messages
    // list is empty.
    try {
        return f();
    } catch (...) {
        RaiseFrom(std::current_exception(), {});
    }
}

}  // namespace

// Module initialiser: creates the exception classes, installs the user handlers, then binds Source
// and the free functions.
PYBIND11_MODULE(velmora, m) {
    m.doc() =
        "The Velmora broadcast-engineering library: station sources over an installed extract or "
        "the central database, great-circle geometry and sexagesimal angles.";

    // Error derives from RuntimeError; each library exception class has its own subclass. The
    // module's attributes own the classes.
    const auto type = [&m](const char* name, PyObject* base) {
        // py::exception creates a new Python class and stores it as a module attribute. The module
        // keeps that reference, so the raw pointer kept in errors stays valid.
        return py::exception<kv::Exception>(m, name, base).ptr();
    };
    // Error is created first because each of the following classes takes it as its base.
    errors.Error = type("Error", PyExc_RuntimeError);
    errors.ConvertError = type("ConvertError", errors.Error);
    errors.RegistryError = type("RegistryError", errors.Error);
    errors.XbaseError = type("XbaseError", errors.Error);
    errors.UndefinedError = type("UndefinedError", errors.Error);
    errors.IndexOutOfRangeError = type("IndexOutOfRangeError", errors.Error);
    errors.NullPointerError = type("NullPointerError", errors.Error);
    errors.PatternNotFoundError = type("PatternNotFoundError", errors.Error);
    errors.WrongVersionError = type("WrongVersionError", errors.Error);
    // Derived from UserWarning, so the ordinary warnings filters apply to it.
    errors.MessageWarning = type("MessageWarning", PyExc_UserWarning);

    // The handlers are installed after the classes exist, before any source can be opened.
    InstallHandlers();

    // Sources reach Python only through open_extract and open_central. No constructor is bound for
    // Source.
    py::class_<TSource>(m, "Source",
                        "A station source: an installed extract or the central database. Made "
                        "by open_extract or open_central.")
        .def_property_readonly("reader", &TSource::Reader,
                               "\"TDM_ZELB\" (extract) or \"TDM_KORVA\" (central database)")
        .def_property("language", &TSource::Language, &TSource::SetLanguage,
                      "\"en\" or \"fr\": the language of messages and descriptions")
        .def("find", &TSource::Find, py::arg("service"), py::arg("call_sign"),
             py::arg("banner") = "",
             "The station as a dict (one key per field of the station row), None when not found")
        .def("list_city", &TSource::ListCity, py::arg("service"), py::arg("prefix"),
             "The stations whose city begins with the prefix (\"\": all), by city")
        .def("list_call_sign", &TSource::ListCallSign, py::arg("service"), py::arg("prefix"),
             "The stations whose call sign begins with the prefix (\"\": all)")
        .def("list_channel", &TSource::ListChannel, py::arg("service"),
             py::arg("channel") = py::none(), "The stations on the channel (None: all)")
        .def("list_circle", &TSource::ListCircle, py::arg("service"), py::arg("latitude"),
             py::arg("longitude"), py::arg("radius_km"),
             "The stations around a centre in degrees, north and east positive")
        .def("contour", &TSource::Contour, py::arg("call_sign"), py::arg("banner"),
             py::arg("name") = "HAAT",
             "The contour (HAAT, GRDA, GRDB, 3000, 500) as (azimuth, value) tuples, None when "
             "not found")
        .def("pattern_keys", &TSource::PatternKeys, py::arg("call_sign"), py::arg("banner"),
             "The keys of the station's antenna patterns")
        .def("pattern", &TSource::Pattern, py::arg("key"),
             "The antenna pattern as (angle, gain) tuples, None when not found")
        .def("codes", &TSource::Codes, py::arg("family"), py::arg("service") = py::none(),
             py::arg("country") = py::none(), py::arg("language") = py::none(),
             "A code list as (code, description) tuples: banner, class or network of a service, "
             "country, or province of a country")
        .def("close", &TSource::Close, "Disconnects; the next read connects again")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](TSource& s, py::args) { s.Close(); })
        .def("__repr__", [](TSource& s) { return "<velmora.Source " + s.Reader() + ">"; });

    // The function returns a unique_ptr, whose ownership passes to the Python Source object.
    m.def("open_extract", &OpenExtract, py::arg("folder") = py::none(), py::arg("language") = "en",
          "The extract installed in the folder (None: the recently-used folder)");
    m.def("open_central", &OpenCentral, py::arg("database") = py::none(),
          py::arg("backend") = "sqlite", py::arg("schema") = "", py::arg("language") = "en",
          "The central database: a SQLite file, or an ODBC connection string with "
          "backend=\"odbc\" (None: the registry setting)");

    m.attr("DEG_TO_RAD") = kv::DegToRad;
    m.attr("RAD_TO_DEG") = kv::RadToDeg;
    m.attr("EARTH_RADIUS_KM") = kv::EarthRadius_km;

    // The module functions take and return degrees; the conversions to and from radians happen in
    // the C++ wrappers.
    m.def("gc_dist", &GcDistDeg, py::arg("lat1"), py::arg("lon1"), py::arg("lat2"), py::arg("lon2"),
          "Great-circle distance in km between two points in degrees");
    m.def("gc_bear", &GcBearDeg, py::arg("lat1"), py::arg("lon1"), py::arg("lat2"), py::arg("lon2"),
          "Initial bearing in degrees clockwise from north, 0 to 360");
    m.def("gc_coord", &GcCoordDeg, py::arg("lat"), py::arg("lon"), py::arg("dist_km"),
          py::arg("bearing"), "The point (lat, lon) reached from a point, in degrees");

    // pybind11 tries the overloads in registration order. Only the str form goes through
    // Converting, so only its conversion errors arrive as ConvertError.
    m.def(
        "sexag_to_rad", [](double packed) { return kv::Sexag2Rad(packed); }, py::arg("packed"),
        "A packed angle DDMMSS.s (negative: south or west) in radians");
    m.def(
        "sexag_to_rad",
        [](const std::string& packed) { return Converting([&] { return kv::Sexag2Rad(packed); }); },
        py::arg("packed"));
    // The four-argument form is told apart by its argument count. positive defaults to true.
    m.def(
        "sexag_to_rad",
        [](int degrees, int minutes, double seconds, bool positive) {
            return kv::Sexag2Rad(degrees, minutes, seconds, positive);
        },
        py::arg("degrees"), py::arg("minutes"), py::arg("seconds"), py::arg("positive") = true);
    // The same three forms as sexag_to_rad, with the result scaled from radians to degrees.
    m.def(
        "sexag_to_deg", [](double packed) { return kv::Sexag2Rad(packed) * kv::RadToDeg; },
        py::arg("packed"), "A packed angle DDMMSS.s in degrees");
    m.def(
        "sexag_to_deg",
        [](const std::string& packed) {
            return Converting([&] { return kv::Sexag2Rad(packed) * kv::RadToDeg; });
        },
        py::arg("packed"));
    m.def(
        "sexag_to_deg",
        [](int degrees, int minutes, double seconds, bool positive) {
            return kv::Sexag2Rad(degrees, minutes, seconds, positive) * kv::RadToDeg;
        },
        py::arg("degrees"), py::arg("minutes"), py::arg("seconds"), py::arg("positive") = true);
    // The docstring's |rad| and 0.01 s describe Rad2Sexag; the wrapper only packs its three
    // outputs.
    m.def("rad_to_sexag", &Rad2SexagFields, py::arg("rad"),
          "(degrees, minutes, seconds) of |rad|, seconds to 0.01");
    // Degrees are converted to radians first, then take the same path as rad_to_sexag.
    m.def(
        "deg_to_sexag", [](double deg) { return Rad2SexagFields(deg * kv::DegToRad); },
        py::arg("deg"), "(degrees, minutes, seconds) of |deg|, seconds to 0.01");
    // The string is returned directly and converted by pybind11's own string caster, not through
    // Str.
    m.def(
        "rad_to_packed", [](double rad) { return kv::Rad2SexagString(rad); }, py::arg("rad"),
        "The signed packed text DDMMSS.ss");
    m.def(
        "rad_to_packed_int", [](double rad) { return kv::Rad2SexagStringInt(rad); }, py::arg("rad"),
        "The signed packed text DDMMSS in whole seconds");
    // Goes through Str because the display text carries a degree sign; a byte that is not UTF-8
    // becomes U+FFFD instead of raising.
    m.def(
        "rad_to_text", [](double rad) { return Str(kv::Rad2SexagFmt(rad)); }, py::arg("rad"),
        "The display text of |rad|: 45° 20'  5.0\"");
}

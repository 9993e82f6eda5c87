/*
 * Process-wide state behind one mutex holds the library's path, the path whose failure was last
 * logged and the two resolved entry points. Each create call resolves them under the lock on first
 * need and then calls one. setPath drops them so the next call loads from the new path, while
 * objects already made keep running from the earlier mapping, which RTLD_NODELETE keeps loaded.
 */
#include "output/EncodeLibrary.h"

#include <QtGlobal>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>

namespace castcore {
namespace EncodeLibrary {

namespace {

const char kLibraryName[] = "libmvencode.so";

using CreateEncoder = Encoder *(*)(const EncodeEvents *);
using CreateJpegDecoder = JpegDecoder *(*)();

struct State
{
    std::mutex mutex;
    std::string path;       // set by setPath, else found on first use
    std::string failedPath; // the path whose failure was logged
    CreateEncoder createEncoder = nullptr;
    CreateJpegDecoder createJpegDecoder = nullptr;
};

State &state()
{
    static State s;
    return s;
}

std::string defaultPath()
{
    // The program's own folder, without needing a QCoreApplication.
    char exe[PATH_MAX];
    // readlink writes no terminator, hence the explicit length; on failure the bare name is left
    // to dlopen's own search.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return kLibraryName;
    const std::string self(exe, size_t(n));
    // Keeps the trailing slash; with no slash, rfind's npos plus one is 0 and only the bare name
    // remains.
    return self.substr(0, self.rfind('/') + 1) + kLibraryName;
}

// Under s.mutex. True once the entry points are known.
bool load(State &s)
{
    if (s.createEncoder && s.createJpegDecoder)
        return true;
    const std::string file = s.path.empty() ? defaultPath() : s.path;
    // Never unloaded: its code must outlive every object it made.
    void *handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    std::string error;
    if (handle) {
        s.createEncoder = reinterpret_cast<CreateEncoder>(::dlsym(handle, "mvencode_create_encoder"));
        s.createJpegDecoder = reinterpret_cast<CreateJpegDecoder>(::dlsym(handle, "mvencode_create_jpeg_decoder"));
        // Both entry points or neither: a library offering only one is treated as not loaded.
        if (s.createEncoder && s.createJpegDecoder) {
            qInfo("engine: encoding library loaded from %s", file.c_str());
            return true;
        }
        s.createEncoder = nullptr;
        s.createJpegDecoder = nullptr;
        error = file + " offers no encoders";
    } else {
        const char *why = ::dlerror();
        error = why ? why : file;
    }
    // Logged once per path; setPath clears failedPath so a new path's failure is logged again, and
    // a failed load is tried again on the next call.
    if (s.failedPath != file) {
        s.failedPath = file;
        qWarning("engine: encoding library not available: %s", error.c_str());
    }
    return false;
}

} // namespace

std::unique_ptr<Encoder> createEncoder(const EncodeEvents &events)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!load(s))
        return nullptr;
    return std::unique_ptr<Encoder>(s.createEncoder(&events));
}

std::unique_ptr<JpegDecoder> createJpegDecoder()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!load(s))
        return nullptr;
    return std::unique_ptr<JpegDecoder>(s.createJpegDecoder());
}

void setPath(const std::string &path)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.path = path;
    s.failedPath.clear();
    s.createEncoder = nullptr;
    s.createJpegDecoder = nullptr;
}

std::string path()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.path.empty() ? defaultPath() : s.path;
}

} // namespace EncodeLibrary
} // namespace castcore

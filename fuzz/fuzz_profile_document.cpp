// Arbitrary bytes as a profile document: read from a file, parsed, loaded by the profile
// data classes, changed and stored again. Nothing may crash, throw or leave a broken file.

#include "profiles/json_file.h"
#include "profiles/profile_data.h"
#include "profiles/utf8.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace orvex;

// A private folder (in memory when possible) with a template document beside the profile.
class CFuzzFolder {
  public:
    CFuzzFolder() {
        const std::filesystem::path base = std::filesystem::exists("/dev/shm")
                                               ? "/dev/shm"
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "orvex-fuzz-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) == nullptr) {
            std::abort();
        }
        m_path = buffer.data();
        Json::Value templateDocument(Json::objectValue);
        for (Json::ArrayIndex i = 0; i < kDeviceElementCount; ++i) {
            templateDocument["Device"][i]["LightInfo"]["SelectItem"] = static_cast<int>(i);
        }
        wirtejsonFile(m_path / kDefaultGameFile, templateDocument);
    }
    ~CFuzzFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& Path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Every getter, and every setter fed with what the getter gave.
void Exercise(CMouseProfiledata& data) {
    data.SetLightInfo(data.GetLightInfo());
    data.SetLightList(data.GetLightList());
    data.SetKeyList(data.GetKeyList());
    const std::vector<SDpiStage> stages = data.GetDpiStages();
    data.SetDpiStages(stages);
    data.SetActiveDpiStage(data.GetActiveDpiStage());
    data.SetSystemStages(data.GetSystemStages());
    data.SetCalibrations(data.GetCalibrations());
    Check(data.Element().isObject());
    Check(data.GetLightList().size() <= kMaxListEntries);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static const CFuzzFolder folder;
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);

    // The file reader and the text parser agree.
    const int fd = ::memfd_create("orvex-document", MFD_CLOEXEC);
    Check(fd >= 0);
    Check(::write(fd, bytes, size) == static_cast<ssize_t>(size));
    const Json::Value document = readjsonFile("/proc/self/fd/" + std::to_string(fd));
    ::close(fd);
    Check(document == ParseJsonText(text));

    // What is written reads back, as UTF-8.
    if (!document.isNull()) {
        const std::string written = FormatJsonText(document);
        Check(IsValidUtf8(written));
        Check(!ParseJsonText(written).isNull());
    }

    // The profile classes on the document, in memory and on disk.
    CStorage storage(CStoragePaths(folder.Path(), folder.Path()),
                     std::make_unique<CPosixFileWriter>(false));
    const std::filesystem::path profile = folder.Path() / "profile.json";
    std::filesystem::remove(profile);
    if (size > 0) {
        const int out = ::open(profile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        Check(out >= 0);
        Check(::write(out, bytes, size) == static_cast<ssize_t>(size));
        ::close(out);
    }
    for (int index = 0; index < kDeviceElementCount; index += 4) {
        CMouseProfiledata data(storage, index);
        data.SetPaths(profile, {}, profile);
        const Json::Value& element = data.Load(profile);
        Check(element.isNull() || element.isObject());
        // Never a null or broken document on disk once it was a readable object.
        const Json::Value stored = readjsonFile(profile);
        Check(document.isObject() ? stored.isObject() : stored == document);
        Exercise(data);
        data.LoadLightFrames();
        const EStoreResult result = data.SaveElement();
        Check((result == EStoreResult::Stored) == document.isObject());
    }
    for (int index = 0; index < kDeviceElementCount; ++index) {
        CMouseProfiledata data(storage, index);
        data.SetElement(GetDeviceElement(document, index));
        Exercise(data);
    }
    return 0;
}

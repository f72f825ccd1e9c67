/*
 * Reads, edits and resets one element of a profile document's "Device" array. GetDeviceElement is
 * the read path. ModifyDeviceElement wraps the storage's locked read-modify-write, refuses any
 * document that is not an object, and maps the storage result to an EStoreResult.
 * ResetDeviceElement reads the template document and stores its element through
 * ModifyDeviceElement.
 */
#include "profiles/profile_document.h"

#include "profiles/json_value.h"

namespace orvex {

const Json::Value& GetDeviceElement(const Json::Value& document, int index) {
    if (!IsValidDeviceIndex(index)) {
        return Json::Value::nullSingleton();
    }
    return GetItem(GetMember(document, "Device"), static_cast<Json::ArrayIndex>(index));
}

EStoreResult ModifyDeviceElement(CStorage& storage, const std::filesystem::path& path, int index,
                                 const std::function<bool(Json::Value& element)>& edit) {
    // An out-of-range index or an empty edit callback returns NotStored without calling the
    // storage at all.
    if (!IsValidDeviceIndex(index) || !edit) {
        return EStoreResult::NotStored;
    }
    const EModifyResult result = storage.Modify(path, [&](Json::Value& document) {
        if (!document.isObject()) {
            return false;
        }
        Json::Value& devices = SetMember(document, "Device");
        Json::Value& element = SetItem(devices, static_cast<Json::ArrayIndex>(index));
        // A null, number, string or array element is replaced by an empty object, so edit always
        // receives an object.
        if (!element.isObject()) {
            element = Json::Value(Json::objectValue);
        }
        return edit(element);
    });
    switch (result) {
        case EModifyResult::Written:
            return EStoreResult::Stored;
        case EModifyResult::WriteFailed:
            return EStoreResult::WriteFailed;
        case EModifyResult::Unchanged:
            break;
    }
    return EStoreResult::NotStored;
}

EStoreResult ResetDeviceElement(CStorage& storage, const std::filesystem::path& path,
                                const std::filesystem::path& templatePath, int index,
                                Json::Value* resetElement) {
    const Json::Value templateDocument = storage.Read(templatePath);
    const Json::Value& fresh = GetDeviceElement(templateDocument, index);
    // An index that the template lacks gives NotStored before the profile document is opened.
    if (!fresh.isObject()) {
        return EStoreResult::NotStored;
    }
    const EStoreResult result =
        ModifyDeviceElement(storage, path, index, [&](Json::Value& element) {
            element = fresh;
            return true;
        });
    if (result == EStoreResult::Stored && resetElement != nullptr) {
        *resetElement = fresh;
    }
    return result;
}

}  // namespace orvex

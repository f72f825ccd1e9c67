#include <gtest/gtest.h>

#include "devices/catalogue.h"

namespace orvex {
namespace {

struct PathCase {
    const char* path;
    uint16_t vendor, product, interface, collection;
};

TEST(CatalogueTest, PathNumbersParseCaseInsensitivelyAsHex) {
    const PathCase cases[] = {
        {R"(\\?\hid#vid_3938&pid_1176&mi_01&col04#7&1a&0&0003#{4d1e55b2})", 0x3938, 0x1176, 1, 4},
        {R"(\\?\HID#VID_3938&PID_1175&MI_01&COL03#7&1a&0&0002#{4d1e55b2})", 0x3938, 0x1175, 1, 3},
        {R"(\\?\hid#vid_0000&pid_0000&mi_0a&col0a#x)", 0, 0, 10, 10},
        {R"(\\?\hid#intel_device#3&0&0000)", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},
        {"vid_123456789", 0x6789, 0, 0, 0},  // low 16 bits
        {"pid_zz&mi_", 0, 0, 0, 0},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ParseVendorId(c.path), c.vendor);
        EXPECT_EQ(ParseProductId(c.path), c.product);
        EXPECT_EQ(ParseInterfaceNumber(c.path), c.interface);
        EXPECT_EQ(ParseCollectionNumber(c.path), c.collection);
    }
}

TEST(CatalogueTest, OptionRowLookupTakesTheFirstEqualRow) {
    // Rows 1 and 8 share the key of a vendor-0 keyboard; the first one wins.
    EXPECT_EQ(FindOptionRow(0, 0, kTypeKeyboard, kRoleCommand), 1);
    EXPECT_EQ(FindOptionRow(0x3938, 0x1175, kTypeMouse, kRoleObjectCommand), 7);
    EXPECT_EQ(FindOptionRow(0x3938, 0x1176, kTypeMouse, kRoleObjectCommand), 6);
    EXPECT_EQ(FindOptionRow(0x3938, 0x1176, kTypeMouse, kRoleEvent), -1);
}

TEST(CatalogueTest, InterfaceRowLookups) {
    EXPECT_TRUE(FindInterfaceRow(0x3938, 0x1176, 1, 4));
    EXPECT_TRUE(FindInterfaceRow(0, 0, 1, 3));
    EXPECT_FALSE(FindInterfaceRow(0x3938, 0x1176, 0, 4));
    EXPECT_FALSE(FindInterfaceRow(0x1234, 0x1176, 1, 4));

    EXPECT_EQ(FindInterfaceRowByKind(kTypeMouse, kRoleObjectCommand, 0x3938, 0x1176), 10);
    EXPECT_EQ(FindInterfaceRowByKind(kTypeKeyboard, kRoleCommand, 0, 0), 0);
    EXPECT_EQ(FindInterfaceRowByKind(kTypeKeyboard, kRoleEvent, 0, 0), 7);
    EXPECT_EQ(FindInterfaceRowByKind(kTypeHeadset, kRoleCommand, 0, 0), -1);
}

TEST(CatalogueTest, TablesAgreeWithEachOther) {
    // Partner rows point at each other.
    const auto slots = MakeSlotList();
    ASSERT_EQ(slots.size(), kInterfaceRowCount);
    for (size_t i = 0; i < slots.size(); ++i) {
        EXPECT_TRUE(slots[i].IsFree());
        if (slots[i].hasPartner != 0) {
            EXPECT_EQ(slots[slots[i].partnerRow].partnerRow, i);
        }
    }
    EXPECT_EQ(kDeviceOptions[6].displayName, "  RX520");
    EXPECT_EQ(kDevicePages[8].ledCount, 126);
    EXPECT_EQ(kFirmwareTable[9].kind, 0);
}

TEST(CatalogueTest, EveryModelRowIsConsistent) {
    ASSERT_EQ(kDeviceOptions.size(), kModelCount);
    ASSERT_EQ(kDevicePages.size(), kModelCount);
    ASSERT_EQ(kFirmwareTable.size(), kModelCount + 1);
    for (size_t i = 0; i < kModelCount; ++i) {
        SCOPED_TRACE(i);
        const SDeviceModel& model = kDeviceModels[i];
        const DeviceOptionRow& option = kDeviceOptions[i];
        const DevicePageRow& page = kDevicePages[i];
        const FirmwareRow& firmware = kFirmwareTable[i];
        // The views show the model's own values.
        EXPECT_EQ(option.displayName, model.displayName);
        EXPECT_EQ(option.type, model.type);
        EXPECT_EQ(page.pageLayout, model.pageLayout);
        EXPECT_EQ(firmware.modelName, model.modelName);
        // Its page is its own row; its document element exists.
        EXPECT_EQ(option.pageIndex, static_cast<int>(i));
        EXPECT_GE(option.documentIndex, 0);
        EXPECT_LT(option.documentIndex, static_cast<int>(kModelCount));
        EXPECT_FALSE(page.pageLayout.empty());
        EXPECT_GT(page.ledCount, 0);
        EXPECT_GE(page.keyCount, 0);
        // A logo LED is one of its light points.
        EXPECT_LT(page.logoLed, page.ledCount);
        // The firmware kind names the same kind of device.
        const int kind = model.type == kTypeReceiver ? kTypeMouse : model.type;
        const int firmwareKind = kind == kTypeMouse      ? 1
                                 : kind == kTypeKeyboard ? 2
                                 : kind == kTypeMousePad ? 3
                                 : kind == kTypeHeadset  ? 4
                                                         : 5;
        EXPECT_EQ(firmware.kind, firmwareKind);
        EXPECT_FALSE(firmware.modelCode.empty());
        // Models with USB ids are reached by interfaces of their own: a command and an event
        // interface of theirs are in the interface table, and nothing before the first
        // object row has ids.
        if (model.vendorId != 0) {
            EXPECT_GE(static_cast<int>(i), kFirstObjectOptionRow);
            EXPECT_GE(
                FindInterfaceRowByKind(model.type, model.role, model.vendorId, model.productId),
                kLastMainWindowSlot + 1);
            EXPECT_GE(
                FindInterfaceRowByKind(model.type, kRoleEvent, model.vendorId, model.productId),
                kLastMainWindowSlot + 1);
        }
        // Every device-object model has a page of keys or buttons.
        if (static_cast<int>(i) >= kFirstObjectOptionRow) {
            EXPECT_GT(page.keyCount, 0);
            EXPECT_EQ(model.powerPage, -1);
        }
    }
    // The selector's document indices are all different: each model edits its own element.
    for (size_t i = 0; i < kModelCount; ++i) {
        for (size_t j = i + 1; j < kModelCount; ++j) {
            EXPECT_NE(kDeviceOptions[i].documentIndex, kDeviceOptions[j].documentIndex);
        }
    }
    EXPECT_EQ(kFirmwareTable[kModelCount].modelName, "ORVEX");
}

TEST(CatalogueTest, IdentityIgnoresSlotStateAndPartner) {
    auto slots = MakeSlotList();
    DeviceInterfaceRow a = slots[10];
    DeviceInterfaceRow b = slots[10];
    b.connected = 1;
    b.path = "elsewhere";
    b.partnerRow = 0;
    EXPECT_TRUE(SameIdentity(a, b));
    b.collectionNumber = 3;
    EXPECT_FALSE(SameIdentity(a, b));
}

}  // namespace
}  // namespace orvex

/*
 * Tests how stacked permission layers are stored and resolved. Layers are appended from the bottom
 * up, and each append may change the state it stores, because a restricting layer can take rights
 * away but not grant them. Resolving then picks the topmost stored state that is not Inherited.
 * The same cases run on a single item and on one item of whole room records, while global
 * permissions have no restricting layers.
 */
#include "PermissionStateLetters.h"

#include <gtest/gtest.h>

#include "GlobalPermissionsLayers.h"
#include "PermissionStateLayers.h"
#include "RoomPermissionsLayers.h"

#include <ostream>

namespace {

struct Layer
{
    PermissionState::Value state;
    // The bottom layer keeps its state even when this is set, as there is nothing below it to
    // restrict.
    bool restricting;
};

struct LayerCase
{
    const char *what;
    QList<Layer> layers;
    // The states after append has adjusted them, bottom first. They can differ from the appended
    // ones: Granted may be stored as Inherited.
    QList<PermissionState::Value> storedStates;
    PermissionState::Value resolved;
};

void PrintTo(const LayerCase &c, std::ostream *os)
{
    *os << c.what;
}

// Takes a zero-based item index; the items not named keep the default Inherited.
RoomPermissions roomRecordWith(int index, PermissionState state)
{
    RoomPermissions permissions;
    permissions.item(index) = state;
    return permissions;
}

class PermissionLayersTest : public testing::TestWithParam<LayerCase>
{
};

// Every case is checked on a single item stack and on item 11 of a stack of room records,
// whose other items stay Inherited.
TEST_P(PermissionLayersTest, ResolvesItem)
{
    const LayerCase &c = GetParam();
    PermissionStateLayers itemLayers;
    RoomPermissionsLayers roomLayers;
    for (const Layer &layer : c.layers) {
        itemLayers.append(layer.state, layer.restricting);
        roomLayers.append(roomRecordWith(11, layer.state), layer.restricting);
    }
    // Converted one by one because the cases hold plain Value entries while states() gives a list
    // of PermissionState.
    QList<PermissionState> expectedStored;
    for (PermissionState::Value state : c.storedStates)
        expectedStored.append(state);
    EXPECT_EQ(itemLayers.states(), expectedStored);
    EXPECT_EQ(itemLayers.resolve(), c.resolved);
    // Compares whole records, so a state leaking from item 11 into another item also fails.
    EXPECT_EQ(roomLayers.resolve(), roomRecordWith(11, c.resolved));
}

// Over a Granted bottom, a restricting Granted is stored as Inherited, while a restricting Denied
// stays. A plain Granted above a restricting layer depends on what lies beneath that layer: over
// Granted then Denied it is kept and wins, over Denied then Inherited it is stored as Inherited
// and the result stays Denied. The names use the index since the descriptions contain spaces and
// commas, which GoogleTest forbids in names; inserting a case renumbers those after it.
INSTANTIATE_TEST_SUITE_P(TruthTable, PermissionLayersTest,
    testing::Values(LayerCase {"empty stack", {}, {}, I},
        LayerCase {"one inherited layer", {{I, false}}, {I}, I},
        LayerCase {"restricting bottom layer keeps Granted", {{G, true}}, {G}, G},
        LayerCase {"basic Granted, specific Granted, personal Inherited", {{G, false}, {G, true}, {I, false}},
            {G, I, I}, G},
        LayerCase {"basic Denied, specific Inherited, personal Granted", {{D, false}, {I, true}, {G, false}},
            {D, I, I}, D},
        LayerCase {"basic Granted, specific Denied, personal Granted", {{G, false}, {D, true}, {G, false}},
            {G, D, G}, G},
        LayerCase {"basic Granted, specific Denied, personal Inherited", {{G, false}, {D, true}, {I, false}},
            {G, D, I}, D},
        LayerCase {"basic Granted, specific Denied, personal Denied", {{G, false}, {D, true}, {D, false}},
            {G, D, D}, D},
        LayerCase {"basic Inherited, specific Denied, personal Granted", {{I, false}, {D, true}, {G, false}},
            {I, D, G}, G},
        LayerCase {"two restricting layers over Denied", {{D, false}, {I, true}, {G, true}}, {D, I, I}, D},
        LayerCase {"restricting bottom Denied, then Granted", {{D, true}, {G, false}}, {D, I}, D},
        LayerCase {"restricting bottom Granted, then Granted", {{G, true}, {G, false}}, {G, G}, G},
        LayerCase {"ceiling skips the top two layers", {{D, false}, {G, false}, {D, true}, {G, false}},
            {D, G, D, G}, G},
        LayerCase {"plain layers: topmost decides", {{D, false}, {G, false}, {I, false}}, {D, G, I}, G}),
    [](const testing::TestParamInfo<LayerCase> &info) { return "Case" + std::to_string(info.index); });

TEST(RoomPermissionsLayers, BasicRoomPermissionsOverAllGranted)
{
    RoomPermissionsLayers layers;
    layers.append(RoomPermissions::allGranted(), false);
    // A record of Inherited items on top lets every Granted below show through.
    layers.append(RoomPermissions(), false);
    EXPECT_EQ(layers.resolve(), RoomPermissions::allGranted());

    RoomPermissionsLayers withDenial;
    withDenial.append(RoomPermissions::allGranted(), false);
    withDenial.append(roomRecordWith(3, D), false);
    RoomPermissions expected = RoomPermissions::allGranted();
    expected.item(3) = D;
    EXPECT_EQ(withDenial.resolve(), expected);

    // With no layers at all the result is a record of Inherited items, not a denial, so the caller
    // still has to settle what Inherited means.
    EXPECT_EQ(RoomPermissionsLayers().resolve(), RoomPermissions());
}

TEST(GlobalPermissionsLayers, NeverRestrict)
{
    GlobalPermissions basic = GlobalPermissions::allGranted();
    basic.m_canChangePassword = D;
    GlobalPermissions personal;
    // Granted over the Denied of the basic layer wins, and Denied over its Granted wins too. The
    // expected record therefore departs from all granted only at m_canCreatePublicRoom.
    personal.m_canChangePassword = G;
    personal.m_canCreatePublicRoom = D;

    GlobalPermissionsLayers layers;
    layers.append(basic);
    layers.append(personal);
    GlobalPermissions expected = GlobalPermissions::allGranted();
    expected.m_canCreatePublicRoom = D;
    EXPECT_EQ(layers.resolve(), expected);

    GlobalPermissionsLayers single;
    single.append(GlobalPermissions());
    EXPECT_EQ(single.resolve(), GlobalPermissions());
    EXPECT_EQ(GlobalPermissionsLayers().resolve(), GlobalPermissions());
}

} // namespace

// The shipped game settings hold every setting of the course.
#include <gtest/gtest.h>

#include "NuvCentralTypeDatabase.h"
#include "NuvCoreTypes.h"
#include "NuvEVDS.h"
#include "NuvFilePath.h"
#include "NuvFileSystem.h"
#include "NuvLinuxFileSystemDriver.h"
#include "NuvLuaTypeDatabase.h"
#include "NuvResourceFactory.h"
#include "NuvResourceSet.h"
#include "NuvStringPool.h"
#include "NuvTypeRegistry.h"
#include "QirGameSettings.h"
#include "TerrainSettings.h"
#include "ZovLogCapture.h"
#include "ZovTestSupport.h"

// Binds the course's settings to the shipped settings file and checks that none is reported
// missing, then hides one setting and binds a second time to see the old value kept and the name
// logged. The type registry, file system and settings reader are set up first and taken down after
// the settings are gone.
TEST(TerrainSettings, ShippedSettingsBindEveryValueAndAMissingOneKeepsItsDefault) {
    // The pool is global and may already exist in this process, so it is created only when absent.
    if (!NuvStringPool::GetGlobal()) NuvStringPool::CreateGlobal(1024, 0);
    NuvResourceFactory::Create(0);
    NuvResourceSet::CreateGlobal(0, 1024);
    NuvLuaBindingInitialise(0);
    NuvRegisterCentralTypes(0, 2, 0, 512);
    NuvTypeRegistry* registry = new NuvTypeRegistry(1);
    NuvRegisterCoreTypes(registry);
    NuvFilePath::InitialisePool(256, 0);
    ASSERT_TRUE(
        NuvFileSystem::Mount("fs", new NuvLinuxFileSystemDriver(zovtest::SourcePath("data").c_str())));
    NuvEVDS* evds = new NuvEVDS(registry, nullptr, 0, 5);
    {
        // The inner block destroys the settings before the reader they were given is deleted.
        QirGameSettings settings(evds, "fs:game_settings/qir_game_settings.xml");
        ASSERT_TRUE(settings.IsContainerLoaded());
        zovtest::LogCapture log;
        TerrainSettings terrain;
        terrain.Bind(&settings);
        EXPECT_FALSE(log.Contains("no game setting")) << "every course setting is shipped";
        EXPECT_FLOAT_EQ(terrain.spacingMax[3], 20.0f);
        EXPECT_EQ(terrain.sectionsMax[1], 5);
        EXPECT_EQ(terrain.premiumChance, 50);
        terrain.Unbind();

        // Without the setting the default stays, and the name is logged.
        TerrainSettings other;
        // Stands for the default: a value set before Bind that must survive it.
        other.challengeChance = 0.25f;
        settings.Load();  // same file: still complete
        QirGameSettings::Setting* removed =
            const_cast<QirGameSettings::Setting*>(settings.FindSetting("terrain_challenge_spawn_chance"));
        ASSERT_NE(removed, nullptr);
        // The lookup by name and float type now fails, as it would for an absent setting.
        removed->m_kind = QirGameSettings::KIND_INT;  // no longer a float of that name
        other.Bind(&settings);
        // The same capture had no such message after the first Bind, so this one comes later.
        EXPECT_TRUE(log.Contains("no game setting \"terrain_challenge_spawn_chance\""));
        EXPECT_FLOAT_EQ(other.challengeChance, 0.25f);
        other.Unbind();
    }
    // The reader was built on the registry, so it goes first.
    delete evds;
    NuvFileSystem::Shutdown();
    NuvResourceSet::DestroyGlobal();
    NuvResourceFactory::Destroy();
    delete registry;
    NuvUnregisterCentralTypes();
    NuvLuaBindingShutdown();
}

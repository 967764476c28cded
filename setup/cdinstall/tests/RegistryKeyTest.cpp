/*
 * Exercises the registry wrapper through writing, reading with defaults, raw bytes, deletion and
 * opening of subkeys. A key object is made from a root and a base path; subkey arguments are
 * relative to that base, and an empty one means the base itself. The values live in the store
 * behind the objects, so two objects on one path see the same data.
 */
#include "setup/cdinstall/shared/CRegistryKey.h"

#include <gtest/gtest.h>

using setup::CRegistryKey;

TEST(RegistryKey, TextsAndNumbersRoundTripAndMissingValuesGiveTheDefault)
{
    CRegistryKey key(setup::kMachineRoot, "Software\\Veltrax\\CDInstall");
    EXPECT_EQ(key.ReadDword("", "Exit", DWORD(-1)), DWORD(-1));
    EXPECT_EQ(key.ReadText("", "TempDir", "none"), "none");
    EXPECT_EQ(key.Open("Deeper", false, KEY_READ), nullptr);

    EXPECT_TRUE(key.WriteText("", "TempDir", "/tmp/vxtAB.tmp"));
    // A null text is stored as an empty value: the later read gives "" and not its default "x".
    EXPECT_TRUE(key.WriteText("", "Empty", nullptr));
    EXPECT_TRUE(key.WriteDword("", "Exit", 1));
    EXPECT_EQ(key.ReadText("", "TempDir", ""), "/tmp/vxtAB.tmp");
    EXPECT_EQ(key.ReadText("", "Empty", "x"), "");
    EXPECT_EQ(key.ReadDword("", "Exit", 0), 1u);
    // A text read as a number gives its first four bytes.
    EXPECT_EQ(key.ReadDword("", "TempDir", 0), DWORD('/') | (DWORD('t') << 16));

    std::vector<std::uint8_t> raw;
    // A subkey made only of backslashes also means the base. The number 1 comes back as four
    // bytes, lowest first.
    EXPECT_TRUE(key.ReadRaw("\\\\", "Exit", raw));
    EXPECT_EQ(raw, (std::vector<std::uint8_t>{1, 0, 0, 0}));
    // A failed read empties the vector, so the bytes of the read before do not linger.
    EXPECT_FALSE(key.ReadRaw("", "Missing", raw));
    EXPECT_TRUE(raw.empty());

    // Another object sees the writes of this one, and a deleted value reads as missing.
    CRegistryKey other(setup::kMachineRoot, "Software\\Veltrax\\CDInstall");
    EXPECT_EQ(other.ReadText("", "TempDir", ""), "/tmp/vxtAB.tmp");
    EXPECT_TRUE(key.Delete("", "TempDir"));
    EXPECT_EQ(other.ReadText("", "TempDir", "gone"), "gone");
    EXPECT_FALSE(key.Delete("", "TempDir"));
}

TEST(RegistryKey, DeletingWithoutAValueNameRemovesTheSubkeyAndAllBelowIt)
{
    CRegistryKey key(HKEY_CURRENT_USER, "Software\\Veltrax");
    EXPECT_TRUE(key.WriteText("Verdigo\\GUI\\Deep\\Deeper", "LANGUAGE", "German"));
    EXPECT_TRUE(key.WriteText("Verdigo\\GUI", "LANGUAGE", "German"));
    EXPECT_TRUE(key.WriteText("Kept", "x", "y"));
    EXPECT_NE(key.Open("Verdigo\\GUI", false, KEY_READ), nullptr);
    EXPECT_TRUE(key.Delete("Verdigo", nullptr));
    EXPECT_EQ(key.ReadText("Verdigo\\GUI", "LANGUAGE", "gone"), "gone");
    EXPECT_EQ(key.Open("Verdigo", false, KEY_READ), nullptr);
    EXPECT_EQ(key.ReadText("Kept", "x", ""), "y");
    // The base itself is never removed through an empty subkey.
    EXPECT_FALSE(CRegistryKey(HKEY_CURRENT_USER, "").Delete("", ""));
    // Close does not end the object's use: the next read opens the key again.
    key.Close();
    EXPECT_EQ(key.ReadText("Kept", "x", ""), "y");
}

TEST(RegistryKey, WithoutARootNothingOpens)
{
    CRegistryKey key(nullptr, "Software");
    EXPECT_EQ(key.Open("", true, KEY_ALL_ACCESS), nullptr);
    EXPECT_FALSE(key.WriteText("", "a", "b"));
    EXPECT_EQ(key.ReadDword("", "a", 5), 5u);
}

/*
 * Tests IsSigned and IsSignedBy on signed, unsigned, differently signed, altered and missing
 * fixture files, first through the real trust call and then through an injected verifier.
 * InjectedVerify is installed with SetTrustVerifyFunction. It still runs the real WinVerifyTrust,
 * but it replaces the verdict of every non-close call with the one in g_injection and counts
 * verify and close calls, so a test can check that each opened verification state is released.
 * TearDown clears both injected functions and the global, so no later test reaches a dead
 * Injection. A parameterised suite maps Windows verdicts to the expected result of both functions,
 * and separate tests cover the pinned certificate under an untrusted root, an unsigned file given
 * an accepted verdict, and a reported major version of 5.
 */
#include "engine/SignatureCheck.h"

#include <gtest/gtest.h>

#include <wintrust.h>

#include "TestSupport.h"

namespace {

// The common name of the build's test certificate (tools/make-cert.sh).
constexpr const wchar_t* kSigner = L"Velu Wallpaper Test Signer";

// Resolves a name under the build's fixtures folder, e.g. L"missing.dll" becomes
// BuildPath(L"fixtures\\missing.dll").
std::wstring Fixture(const wchar_t* name)
{
    return BuildPath(std::wstring(L"fixtures\\") + name);
}

// Runs the real verification and replaces its verdict, as Windows would give it for
// certificates that Wine accepts. Counts the opening and closing calls.
struct Injection
{
    // Returned in place of the real result for every call that is not a close.
    LONG verdict = ERROR_SUCCESS;
    int verifies = 0;
    int closes = 0;
};
// Points at the running test's Injection. InjectedVerify dereferences it unchecked, so it must be
// set before the hook is installed.
Injection* g_injection = nullptr;

LONG WINAPI InjectedVerify(HWND window, GUID* action, LPVOID data)
{
    // The real call still runs, so the state the code under test later closes, and any signer data
    // it reads, come from the actual file; only the verdict it sees is replaced.
    LONG real = ::WinVerifyTrust(window, action, data);
    auto* trust = static_cast<WINTRUST_DATA*>(data);
    // Close calls keep their real result and are counted apart, so the counts show whether each
    // verify was paired with a release.
    if (trust->dwStateAction == WTD_STATEACTION_CLOSE) {
        ++g_injection->closes;
        return real;
    }
    ++g_injection->verifies;
    return g_injection->verdict;
}

class SignatureCheckTest : public ::testing::Test
{
protected:
    // Puts back the real trust and version functions after every test, including failed ones, so a
    // hook never outlives its Injection.
    void TearDown() override
    {
        SetTrustVerifyFunction(nullptr);
        SetMajorVersionFunction(nullptr);
        g_injection = nullptr;
    }
};

TEST_F(SignatureCheckTest, RealFilesUnderTheRealCall)
{
    std::wstring signedFile = Fixture(L"ZulnetFixtureSigned.dll");
    std::wstring unsignedFile = Fixture(L"ZulnetFixture.dll");
    std::wstring otherSigner = Fixture(L"ZulnetFixtureOther.dll");

    EXPECT_EQ(IsSigned(signedFile.c_str()), 1);
    EXPECT_EQ(IsSigned(BuildPath(L"bin\\Uninstall.exe").c_str()), 1);
    EXPECT_EQ(IsSigned(unsignedFile.c_str()), 0);
    // A null path, a missing file and a folder each give 0 rather than an error.
    EXPECT_EQ(IsSigned(nullptr), 0);
    EXPECT_EQ(IsSigned(Fixture(L"missing.dll").c_str()), 0);
    EXPECT_EQ(IsSigned(BuildPath(L"fixtures").c_str()), 0) << "a folder cannot be verified";

    EXPECT_EQ(IsSignedBy(signedFile.c_str(), kSigner), 1);
    // The signer name is matched without regard to case, but the next line shows a prefix of the
    // name does not match.
    EXPECT_EQ(IsSignedBy(signedFile.c_str(), L"VELU wallpaper TEST signer"), 1);
    EXPECT_EQ(IsSignedBy(signedFile.c_str(), L"Velu Wallpaper Test"), 0);
    EXPECT_EQ(IsSignedBy(otherSigner.c_str(), kSigner), 0);
    EXPECT_EQ(IsSignedBy(unsignedFile.c_str(), kSigner), 0);
    EXPECT_EQ(IsSignedBy(Fixture(L"missing.dll").c_str(), nullptr), 1) << "a null signer asks for nothing";
    EXPECT_EQ(IsSignedBy(nullptr, kSigner), 0);
}

TEST_F(SignatureCheckTest, ChangedByteBreaksTheSignature)
{
    CTempFolder folder;
    std::wstring copy = folder.File(L"changed.dll");
    std::string bytes = ReadFileBytes(Fixture(L"ZulnetFixtureSigned.dll"));
    // The size check keeps offset 0x800 inside the file before the byte is flipped.
    ASSERT_GT(bytes.size(), 0x1000u);
    bytes[0x800] ^= 0x5A;  // in the first section, covered by the hash
    ASSERT_TRUE(WriteFileBytes(copy, bytes));
    EXPECT_EQ(IsSigned(copy.c_str()), 0);
    EXPECT_EQ(IsSignedBy(copy.c_str(), kSigner), 0);
}

// One row: the injected verdict, then the expected results of IsSigned and IsSignedBy on the
// signed fixture.
struct VerdictCase
{
    LONG verdict;
    int isSigned;
    int isSignedBy;
};

class SignatureVerdict : public SignatureCheckTest, public ::testing::WithParamInterface<VerdictCase>
{
};

TEST_P(SignatureVerdict, DecidesByTheVerdictAndAlwaysClosesTheState)
{
    Injection injection;
    injection.verdict = GetParam().verdict;
    g_injection = &injection;
    SetTrustVerifyFunction(&InjectedVerify);

    std::wstring file = Fixture(L"ZulnetFixtureSigned.dll");
    EXPECT_EQ(IsSigned(file.c_str()), GetParam().isSigned);
    EXPECT_EQ(IsSignedBy(file.c_str(), kSigner), GetParam().isSignedBy);
    // Each function makes exactly one verify call here, and each must be closed whatever the
    // verdict decided.
    EXPECT_EQ(injection.verifies, 2);
    EXPECT_EQ(injection.closes, 2) << "the verification state must be released on every path";
}

// Per the rows: success and an expired certificate pass both checks, an untrusted root passes
// IsSigned but not IsSignedBy, and the remaining verdicts fail both.
INSTANTIATE_TEST_SUITE_P(WindowsVerdicts, SignatureVerdict,
                         ::testing::Values(VerdictCase{ERROR_SUCCESS, 1, 1},
                                           VerdictCase{static_cast<LONG>(CERT_E_EXPIRED), 1, 1},
                                           VerdictCase{static_cast<LONG>(CERT_E_UNTRUSTEDROOT), 1, 0},
                                           VerdictCase{static_cast<LONG>(TRUST_E_NOSIGNATURE), 0, 0},
                                           VerdictCase{static_cast<LONG>(CERT_E_REVOKED), 0, 0},
                                           VerdictCase{static_cast<LONG>(TRUST_E_BAD_DIGEST), 0, 0},
                                           VerdictCase{static_cast<LONG>(CERT_E_CHAINING), 0, 0}));

// A certificate anyone can make chains to a root of its own: with an untrusted root only the
// certificate the program was built with is accepted.
TEST_F(SignatureCheckTest, UntrustedRootPassesOnlyForThePinnedCertificate)
{
    Injection injection;
    g_injection = &injection;
    SetTrustVerifyFunction(&InjectedVerify);
    std::wstring pinned = Fixture(L"ZulnetFixtureSigned.dll");
    std::wstring other = Fixture(L"ZulnetFixtureOther.dll");

    // Under an untrusted root the fixture signed with the pinned certificate and the built
    // Uninstall.exe pass, while the other signer's file fails.
    injection.verdict = static_cast<LONG>(CERT_E_UNTRUSTEDROOT);
    EXPECT_EQ(IsSigned(pinned.c_str()), 1);
    EXPECT_EQ(IsSigned(BuildPath(L"bin\\Uninstall.exe").c_str()), 1);
    EXPECT_EQ(IsSigned(other.c_str()), 0);

    // The same file with a trusted root passes: the pin decides only for untrusted roots.
    injection.verdict = ERROR_SUCCESS;
    EXPECT_EQ(IsSigned(other.c_str()), 1);
    // Four verify calls ran across both verdicts, and every one was closed.
    EXPECT_EQ(injection.closes, injection.verifies);
}

TEST_F(SignatureCheckTest, UnsignedFileWithAcceptedVerdictHasNoSignerAndFails)
{
    Injection injection;
    g_injection = &injection;
    SetTrustVerifyFunction(&InjectedVerify);
    std::wstring file = Fixture(L"ZulnetFixture.dll");
    // The injected success is not enough: with no signer data in the file, both checks return 0.
    EXPECT_EQ(IsSigned(file.c_str()), 0);
    EXPECT_EQ(IsSignedBy(file.c_str(), kSigner), 0);
}

TEST_F(SignatureCheckTest, SystemsBeforeVistaAreNotChecked)
{
    // A reported major version of 5 makes both checks pass for an unsigned file and any signer
    // name, though a missing file still fails.
    SetMajorVersionFunction([]() -> DWORD { return 5; });
    std::wstring unsignedFile = Fixture(L"ZulnetFixture.dll");
    EXPECT_EQ(IsSigned(unsignedFile.c_str()), 1);
    EXPECT_EQ(IsSignedBy(unsignedFile.c_str(), L"anyone"), 1);
    EXPECT_EQ(IsSigned(Fixture(L"missing.dll").c_str()), 0) << "a missing file still fails";
}

}  // namespace

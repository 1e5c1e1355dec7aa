/*
 * Tests RemoveDriverService and SendDriverUnlock against the real service control manager. Each
 * test uses a service name unique to the run, so no existing service is touched. DriverServiceTest
 * adds nothing to RemovalTest and only gives these tests its fixture.
 */
#include "engine/DriverService.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "RemovalTestSupport.h"
#include "TestSupport.h"

namespace {

class DriverServiceTest : public RemovalTest
{
};

// "uttest" followed by the letters and digits of a fresh GUID; braces and dashes are dropped.
std::wstring ServiceName()
{
    std::wstring guid = NewGuidText();
    std::wstring name = L"uttest";
    for (wchar_t c : guid) {
        if (iswalnum(c))
            name += c;
    }
    return name;
}

bool ServiceExists(const std::wstring& name)
{
    // Connect access is enough to open a service for a status query. Failing to reach the manager
    // reads as "absent".
    SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager)
        return false;
    SC_HANDLE service = ::OpenServiceW(manager, name.c_str(), SERVICE_QUERY_STATUS);
    bool exists = service != nullptr;
    if (service)
        ::CloseServiceHandle(service);
    ::CloseServiceHandle(manager);
    return exists;
}

TEST_F(DriverServiceTest, MissingServiceLogsOneFailureLine)
{
    std::wstring name = ServiceName();
    RemoveDriverService(name.c_str());
    // 1060 is ERROR_SERVICE_DOES_NOT_EXIST.
    EXPECT_TRUE(Logged(L"Delete driver service " + name + L" failed, error = 1060"));
}

TEST_F(DriverServiceTest, DeletesAnInstalledDriverServiceThatIsNotRunning)
{
    std::wstring name = ServiceName();
    {
        SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        ASSERT_NE(nullptr, manager);
        std::wstring binary = m_root.File(L"driver.sys");
        // A demand-start kernel driver that is never started, so its binary need not exist.
        SC_HANDLE service = ::CreateServiceW(manager, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                             SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                             binary.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, service) << ::GetLastError();
        ::CloseServiceHandle(service);
        ::CloseServiceHandle(manager);
    }
    ASSERT_TRUE(ServiceExists(name));

    RemoveDriverService(name.c_str());

    EXPECT_FALSE(ServiceExists(name));
    // A successful delete writes no failure line.
    EXPECT_FALSE(Logged(L"Delete driver service " + name));
}

TEST_F(DriverServiceTest, UnlockIsSilentWithoutDeviceAndLoggedWhenRefused)
{
    std::wstring name = ServiceName();
    // With no device at that path the send fails and writes nothing.
    EXPECT_FALSE(SendDriverUnlock((L"\\\\.\\" + name).c_str()));
    RemoveDriverService(name.c_str());
    EXPECT_FALSE(Logged(L"driver unlock")) << "no device: nothing to unlock";

    // Something that is not the driver answers at the device path: the request is refused, logged,
    // and nothing else happens.
    std::wstring pipe = L"\\\\.\\pipe\\" + name;
    // The server handle must stay open through the send, because the pipe name exists only while
    // it does.
    CUniqueFile server(::CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 64, 64, 0, nullptr));
    ASSERT_TRUE(server);
    EXPECT_FALSE(SendDriverUnlock(pipe.c_str()));
    EXPECT_TRUE(Logged(L"driver unlock through " + pipe + L" failed, error = "));
}

}  // namespace

#pragma once

// The maker's servers the program reports to (reserved example names until the maker's own
// hosts are configured; an OEM override can replace the statistics host).
namespace maker {

constexpr const wchar_t* kStatisticsHost = L"dot.veluwallpaper.example";
constexpr const wchar_t* kReportHost = L"api.veluwallpaper.example";
constexpr const wchar_t* kReportPath = L"/pc/zazado/dogsun";

}  // namespace maker

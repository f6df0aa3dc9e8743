/*
 * Goes from a registry entry to a request for an environment. The registry text becomes a folder,
 * the folder a library path, and the library's export the function that takes the request. A
 * missing folder, library or export is reported as text for the person, and later failures as an
 * HRESULT. The environment itself arrives afterwards, through the handler that wraps `ready`.
 */
#include "host/windows/webview/webview_runtime.h"

#include "host/windows/system_error.h"
#include "host/windows/webview/com_handler.h"
#include "host/windows/webview/runtime_failure.h"
#include "host/windows/wide_text.h"

namespace zelk::host::windows::webview {
namespace {

std::optional<std::wstring> readFolder(HKEY root) {
  HKEY key = nullptr;
  // The 32-bit view is asked for explicitly, because a 64-bit process would otherwise read the
  // 64-bit one.
  if (RegOpenKeyExW(root, runtimeClientKey, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key) !=
      ERROR_SUCCESS)
    return std::nullopt;
  std::optional<std::wstring> folder;
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, runtimeFolderValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && size >= sizeof(wchar_t)) {
    // One zeroed character more than the value's size, because registry text need not end in a
    // null: 20 bytes give 11 characters. The cut at the first null below drops the padding.
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    DWORD read = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, runtimeFolderValue, nullptr, &type,
                         reinterpret_cast<BYTE*>(text.data()), &read) == ERROR_SUCCESS) {
      text.resize(wcsnlen(text.c_str(), text.size()));
      if (!text.empty()) folder = text;
    }
  }
  RegCloseKey(key);
  return folder;
}

}  // namespace

std::optional<std::wstring> installedRuntimeFolder() {
  // Machine-wide installs first; per-user installs are common too.
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
    if (auto folder = readFolder(root);
        folder && GetFileAttributesW(engineLibraryPath(*folder).c_str()) != INVALID_FILE_ATTRIBUTES)
      return folder;
  return std::nullopt;
}

std::wstring engineLibraryPath(const std::wstring& runtimeFolder) {
  std::wstring path = runtimeFolder;
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  return path + L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";
}

EnvironmentRequest createEnvironment(const std::wstring& userDataFolder, EnvironmentReady ready) {
  const std::optional<std::wstring> folder = installedRuntimeFolder();
  if (!folder) return {runtimeMissing()};
  const std::wstring libraryPath = engineLibraryPath(*folder);
  // Kept loaded for the life of the process: the environment's code lives there.
  HMODULE library = LoadLibraryExW(libraryPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!library)
    return {runtimeUnusable(describeLastError("loading " + fromWideLenient(libraryPath)))};
  auto create = reinterpret_cast<CreateEnvironmentFunction>(
      reinterpret_cast<void*>(GetProcAddress(library, createEnvironmentExport)));
  if (!create)
    return {runtimeUnusable(
        describeLastError(fromWideLenient(libraryPath) + " has no " + createEnvironmentExport))};

  EnvironmentCompletedHandler* handler = ComHandler<HRESULT, Environment*>::make(
      environmentCompletedIid,
      [ready = std::move(ready)](HRESULT result, Environment* environment) {
        ready(result, environment);
        return S_OK;
      });
  if (!handler) return {std::nullopt, E_OUTOFMEMORY};
  const HRESULT result = create(TRUE, 0, userDataFolder.c_str(), nullptr, handler);
  // Drops only this function's reference; by COM's rules the runtime holds its own for as long as
  // it needs the handler.
  handler->lpVtbl->Release(handler);
  return {std::nullopt, result};
}

}  // namespace zelk::host::windows::webview

/*
 * Sets or removes one variable of the running process, through the wide Windows call or the POSIX
 * functions.
 */
#include <optional>
#include <string>

#include "support/scoped_fs.h"

#ifdef _WIN32
#include "app/utf8_path.h"
#include "app/windows_api.h"
#else
#include <stdlib.h>
#endif

namespace zelvo::test {

void set_env(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  const std::wstring wide_name = wide_from_utf8(name);
  if (value) {
    ::SetEnvironmentVariableW(wide_name.c_str(), wide_from_utf8(*value).c_str());
  } else {
    ::SetEnvironmentVariableW(wide_name.c_str(), nullptr);
  }
#else
  // An empty string is still set as a value; only nullopt removes the variable.
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
#endif
}

}  // namespace zelvo::test

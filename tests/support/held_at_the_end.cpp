/*
 * The hold is taken before the wait begins. When the frame shows, the locks are counted and the
 * early record is saved before the release, while the run is still held up.
 */
#include "held_at_the_end.h"

#include "data_root.h"
#include "server_home.h"

namespace zelta::testing {

HeldAtTheEnd::HeldAtTheEnd(QWidget* frame, const std::string& file_name, const std::string& held_key,
                           const std::string& early_key, std::size_t offset, const std::string& bytes)
    : holder_(file_name, held_key),
      wait_(frame, [this, file_name, early_key, offset, bytes] {
          locks_ = record_locks_held(data_path(file_name));
          early_ = change_elsewhere(file_name, offset, bytes, early_key);
          holder_.release();
      })
{
}

}  // namespace zelta::testing

// The C heap's freed pages handed back to the system after a burst of work.
#include <malloc.h>

#include "shell/gtk/shell_impl.h"

namespace brevaan::shell::gtk {

void GtkShell::Impl::trim_soon(guint after_ms) {
  if (trim_source) return;
  trim_source = g_timeout_add(after_ms, [](gpointer data) -> gboolean {
    static_cast<Impl*>(data)->trim_source = 0;
    malloc_trim(0);
    return G_SOURCE_REMOVE;
  }, this);
}

}  // namespace brevaan::shell::gtk

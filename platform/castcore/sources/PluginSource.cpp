/*
 * Plug-in items show an EmptySource; restoring succeeds only when the context has pluginKnown and
 * it accepts item.plugin, otherwise it returns -4.
 */
#include "sources/PluginSource.h"

#include "sources/MediaSource.h"

namespace castcore {

namespace {

std::unique_ptr<MediaSource> makePlugin(mvplatform::CallbackThread &)
{
    return std::make_unique<EmptySource>();
}

int restorePlugin(SceneItem &item, const RestoreContext &context)
{
    return context.pluginKnown && context.pluginKnown(item.plugin) ? 0 : -4;
}

} // namespace

const SourceKind kPluginKind = {KindPlugin, makePlugin, restorePlugin, nullptr, false};

} // namespace castcore

/*
 * Adds one file to a bookmark list on disk: the path becomes a URI, the list is loaded, the entry
 * is set in memory and the whole list is written back. The deleters let unique_ptr free GLib's
 * objects on the early returns too.
 */
#include "platform/DesktopRecent.h"

#include "platform/UserFolders.h"

#include <glib.h>

#include <memory>

namespace vendrel {

namespace {

struct BookmarkFileFree {
    void operator()(GBookmarkFile* File) const { g_bookmark_file_free(File); }
};
struct ErrorFree {
    void operator()(GError* Error) const { g_error_free(Error); }
};
struct StringFree {
    void operator()(gchar* Text) const { g_free(Text); }
};

} // namespace

std::string DesktopRecentPath()
{
    return XdgBaseDir("XDG_DATA_HOME", ".local/share") + "/recently-used.xbel";
}

bool AddToDesktopRecent(const std::string& ListPath, const std::string& Path, const std::string& MimeType)
{
    if (Path.empty() || Path.front() != '/')
        return false;
    const std::unique_ptr<gchar, StringFree> Uri(g_filename_to_uri(Path.c_str(), nullptr, nullptr));
    if (!Uri)
        return false;
    const std::unique_ptr<GBookmarkFile, BookmarkFileFree> List(g_bookmark_file_new());
    GError* LoadError = nullptr;
    if (!g_bookmark_file_load_from_file(List.get(), ListPath.c_str(), &LoadError)) {
        // Owned frees the error on both ways out of this block; LoadError stays valid for the test
        // below.
        const std::unique_ptr<GError, ErrorFree> Owned(LoadError);
        // Only a list that is not there yet is begun afresh.
        if (!g_error_matches(LoadError, G_FILE_ERROR, G_FILE_ERROR_NOENT))
            return false;
    }
    // Creates the entry when the list has none for this URI, so it must come before anything that
    // expects one.
    g_bookmark_file_set_mime_type(List.get(), Uri.get(), MimeType.c_str());
    // The program's name and how to run it (it takes file names, not URIs).
    g_bookmark_file_add_application(List.get(), Uri.get(), "Vendrel", "vendrel %f");
    // Keeps the slash: "/a/b.xbel" gives "/a/". Without a slash, npos + 1 wraps to 0 and the
    // folder is empty, so none is made.
    const std::string Folder = ListPath.substr(0, ListPath.rfind('/') + 1);
    if (!Folder.empty())
        g_mkdir_with_parents(Folder.c_str(), 0700);
    GError* SaveError = nullptr;
    if (!g_bookmark_file_to_file(List.get(), ListPath.c_str(), &SaveError)) {
        g_error_free(SaveError);
        return false;
    }
    return true;
}

} // namespace vendrel

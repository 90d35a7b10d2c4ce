#pragma once
// Watches one folder (not its sub-folders) for file names created, deleted and renamed, on a
// thread of its own. Folder names are ignored, and so are lost notifications.
#include <functional>
#include <string>
#include <thread>

namespace Valdrome::Caches {

class FolderWatcher {
public:
    struct Handlers {
        std::function<void(const std::string& name)> Created;
        std::function<void(const std::string& name)> Deleted;
        std::function<void(const std::string& from, const std::string& to)> Renamed;
    };

    // Starts watching at once but delivers nothing before Start. Throws when the folder
    // cannot be watched.
    FolderWatcher(const std::string& folder, Handlers handlers);
    // Stops the thread; the tables it feeds may go after this.
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    void Start();

private:
    void Run();

    Handlers handlers_;
    int inotify_ = -1;
    int stop_ = -1;
    std::thread thread_;
};

}  // namespace Valdrome::Caches

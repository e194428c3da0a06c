/*
 * Runs the given writes on a second thread and calls `save` in between their execution and their
 * commit.
 */
#include "OtherClerk.h"

#include "data/Connection.h"

#include <chrono>
#include <future>
#include <thread>

void whileAnotherClerkWrites(const QString &database,
                             const std::vector<std::pair<QString, QVariantList>> &writes,
                             const std::function<void()> &save) {
    std::promise<void> written;
    std::thread other([&] {
        auto c = data::Connection::open(database);
        data::Connection::WriteTransaction write(*c);
        for (const auto &[sql, parameters] : writes)
            c->execute(sql, parameters);
        // Signalled before the commit: the caller's save begins while this transaction is open,
        // and the pause keeps it open about 300 ms more.
        written.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        write.commit();
    });
    written.get_future().wait();
    save();
    other.join();
}

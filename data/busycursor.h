#pragma once
// The busy cursors: the database-wait shape while a statement or service runs, the hourglass
// around longer commands. The normal cursor comes back when the guard goes, on every way out.

class BusyCursor {
public:
    enum class Kind { DatabaseWait, Hourglass };
    explicit BusyCursor(Kind kind = Kind::DatabaseWait, bool active = true);
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

private:
    bool set_ = false;
};

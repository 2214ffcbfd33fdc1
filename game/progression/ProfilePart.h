#pragma once
// A manager that keeps values in the player's record but lives in a folder
// above progression (the leaderboards, the community services, the share
// prompt's counter). The profile declares, loads and saves it with its own
// values, in its fixed order, through this interface, and deletes the ones it
// owns through it. Each default does nothing.

class ProfilePart {
public:
    virtual ~ProfilePart() = default;
    virtual void DeclareProfileValues() {}
    virtual void LoadFromProfile() {}
    virtual void SaveToProfile() {}
};

// What a maker of an owned part hands the profile: the manager as its callers
// know it and the same object as the profile keeps it (the conversion is made
// where the manager's type is known).
template <class Manager>
struct OwnedProfilePart {
    OwnedProfilePart() = default;
    template <class Made>
    explicit OwnedProfilePart(Made* made) : manager(made), part(made) {}
    Manager* manager = nullptr;
    ProfilePart* part = nullptr;
};

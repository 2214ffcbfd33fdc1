#pragma once
// A camera the game's flow drives once per step (dt in seconds).

class CameraBaseInterface {
public:
    virtual ~CameraBaseInterface() = default;
    virtual void Update(float dt) = 0;
};

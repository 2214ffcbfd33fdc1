#pragma once
// Device motion for the platform-event object. This platform has no motion
// sensor, so updates never start and OnDeviceMotion only fires when called.

// One motion report: the attitude quaternion.
struct NuvMotionData {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 1.0;
};

class NuvSensors {
public:
    static constexpr double kUpdateInterval = 1.0 / 30.0;

    NuvSensors();
    virtual ~NuvSensors();
    NuvSensors(const NuvSensors&) = delete;
    NuvSensors& operator=(const NuvSensors&) = delete;

    // Fires the platform-event object's OnDeviceMotion with the attitude as
    // floats, when there is no error and the object exists.
    void OnDeviceMotion(const NuvMotionData* data, const char* error);

    double GetUpdateInterval() const { return m_motion.updateInterval; }
    bool IsUpdating() const { return m_motion.updating; }

private:
    struct Motion {
        double updateInterval = kUpdateInterval;
        bool updating = false;
    };
    Motion m_motion;
};

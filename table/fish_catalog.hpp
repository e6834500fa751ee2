#pragma once
// Species and routes of the fish table, read from the one data file that the
// client and the table server share (table/data/fish_table.json, format in
// docs/table-protocol.md). A fish's place is a function of its route, its
// start time and the server clock alone, and both sides evaluate it here, so
// every client at a table and the server agree on it.
//
// A catalogue is immutable once loaded: any thread may read it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

namespace reef::table {

struct Species {
    int bh = 0;
    std::string name;
    int multiple = 1;
    float radius = 20;
    // Route time is the route's duration divided by this.
    float speed = 1;
    std::string sprite;
    int frames = 1;
    glm::vec2 size{64, 40};
    bool boss = false;
};

// Where a fish is: its place in table units and its heading in degrees,
// counter-clockwise from +x (the direction it swims).
struct FishPose {
    glm::vec2 position{0, 0};
    float heading_degrees = 0;
};

// A uniform Catmull-Rom spline through its points, walked at constant speed.
class Route {
public:
    // Needs at least two points and a positive duration (try_parse checks).
    Route(int xl, float duration, std::vector<glm::vec2> points);

    int xl() const { return m_xl; }
    float duration() const { return m_duration; }
    float length() const { return m_length.empty() ? 0 : m_length.back(); }
    std::vector<glm::vec2> const& points() const { return m_points; }
    // fraction 0 is the first point, 1 the last; clamped to [0, 1].
    FishPose at(float fraction) const;

private:
    glm::vec2 spline_point(float u) const;

    int m_xl;
    float m_duration;
    std::vector<glm::vec2> m_points;
    // The spline sampled evenly in its parameter, with the arc length up to
    // each sample, so a fraction of the length maps to a place by bisection.
    std::vector<glm::vec2> m_samples;
    std::vector<float> m_length;
};

class FishCatalog {
public:
    // The parsed file, or nothing with error naming the first fault.
    static std::optional<FishCatalog> try_parse(std::string_view json, std::string& error);
    static std::optional<FishCatalog> try_load(std::string const& path, std::string& error);

    Species const* species(int bh) const;
    Route const* route(int xl) const;
    // The look and route a fish with an unknown number falls back on.
    Species const& default_species() const { return m_species.front(); }
    Route const& default_route() const { return m_routes.front(); }
    std::vector<Species> const& all_species() const { return m_species; }
    std::vector<Route> const& all_routes() const { return m_routes; }

    // Seconds a fish of this species takes over this route.
    static double swim_seconds(Species const& s, Route const& r) { return r.duration() / s.speed; }
    // The fish's pose elapsed seconds after its start time, or nothing when it
    // is not in the water then (before its start, after its route's end).
    static std::optional<FishPose> pose(Species const& s, Route const& r, double elapsed_seconds);

private:
    FishCatalog() = default;
    std::vector<Species> m_species;
    std::vector<Route> m_routes;
};

} // namespace reef::table

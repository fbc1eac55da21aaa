// A map provider that draws nothing and records what the page asks of it.
(function () {
  var rec = { calls: [], zoom: 15, markers: [], segments: [], trips: [], marks: [], centres: [], nextId: 1 };
  rec.reset = function () { rec.calls = []; rec.centres = []; };
  rec.createMap = function (element, lat, lon, zoom) {
    rec.calls.push("createMap");
    rec.zoom = zoom;
    rec.initial = [lat, lon, zoom, element.id];
    return { recorder: true };
  };
  rec.getZoom = function () { return rec.zoom; };
  rec.setCenter = function (map, lat, lon) { rec.calls.push("setCenter"); rec.centres.push([lat, lon]); };
  rec.createMarker = function (map, lat, lon) {
    rec.calls.push("createMarker");
    var m = { id: rec.nextId++, lat: lat, lon: lon, shown: true };
    rec.markers.push(m);
    return m;
  };
  rec.removeMarker = function (map, m) { rec.calls.push("removeMarker"); m.shown = false; };
  rec.createSegment = function (map, lat1, lon1, lat2, lon2, style) {
    rec.calls.push("createSegment");
    var s = { id: rec.nextId++, from: [lat1, lon1], to: [lat2, lon2], color: style.color, opacity: style.opacity,
              weight: style.weight, shown: false };
    rec.segments.push(s);
    return s;
  };
  rec.showSegment = function (map, s) { rec.calls.push("showSegment"); s.shown = true; };
  rec.removeSegment = function (map, s) { rec.calls.push("removeSegment"); s.shown = false; };
  rec.createTrip = function (map, points, style) {
    rec.calls.push("createTrip");
    var t = { id: rec.nextId++, points: points, color: style.color, opacity: style.opacity, weight: style.weight,
              shown: true };
    rec.trips.push(t);
    return t;
  };
  rec.removeTrip = function (map, t) { rec.calls.push("removeTrip"); t.shown = false; };
  rec.createEventMark = function (map, lat, lon, label) {
    rec.calls.push("createEventMark");
    var m = { id: rec.nextId++, lat: lat, lon: lon, label: label, shown: true };
    rec.marks.push(m);
    return m;
  };
  rec.removeEventMark = function (map, m) { rec.calls.push("removeEventMark"); m.shown = false; };
  rec.resize = function () { rec.calls.push("resize"); };
  // What is on the map now.
  rec.state = function () {
    return JSON.stringify({
      markers: rec.markers.filter(function (m) { return m.shown; }).map(function (m) { return [m.lat, m.lon]; }),
      segments: rec.segments.filter(function (s) { return s.shown; }).map(function (s) {
        return { from: s.from, to: s.to, color: s.color, opacity: s.opacity, weight: s.weight };
      }),
      trips: rec.trips.filter(function (t) { return t.shown; }).map(function (t) {
        return { points: t.points, color: t.color, opacity: t.opacity, weight: t.weight };
      }),
      marks: rec.marks.filter(function (m) { return m.shown; }).map(function (m) { return [m.lat, m.lon, m.label]; }),
      centres: rec.centres,
      calls: rec.calls
    });
  };
  window.g_recorder = rec;
})();

// The script of kestrin-map's page: draws the layers of #kestrin-data over
// the country outlines of #kestrin-countries with Leaflet (on canvas), adds
// the layer list, the legends and the list of lines left out, and, once the
// map has drawn, writes what it drew into #kestrin-stats (also
// window.kestrinMap) for whoever checks the page.
//
// Texts from the layer files reach the page only through textContent, never
// as markup. The page asks for nothing over the network unless the online
// tiles are switched on.
//
// Address options after "#", joined by "&":
//   all          every layer on (default: the first only)
//   layer=FILE   that layer on instead of the first
//   online       start on the online tiles
//   pan          after drawing, pan and zoom a few times and time each redraw
//   hover        after drawing, point at the first town and then at the middle
//                of the first line of the first layer shown, and note the
//                tooltips
//   towns        note every town of the layers shown: its name, where the
//                map put it and the pixels under it on the layer's canvas
//                and on the country outlines
(function () {
  'use strict';

  var LAND = [241, 237, 228];
  var LAND_CSS = 'rgb(' + LAND.join(',') + ')';
  var BORDER = '#a89f8c';
  var LINK = '#34456e';
  var THIN_LINES_PER_PATH = 500;
  var TILES = 'https://tile.openstreetmap.org/{z}/{x}/{y}.png';

  var started = performance.now();
  var statsElement = document.getElementById('kestrin-stats');

  function writeStats(stats) {
    window.kestrinMap = stats;
    statsElement.textContent = JSON.stringify(stats);
    document.body.setAttribute('data-ready', '1');
  }

  function options() {
    var result = {all: false, layer: null, online: false, pan: false, hover: false, towns: false};
    location.hash.replace(/^#/, '').split('&').forEach(function (part) {
      var eq = part.indexOf('=');
      var key = eq < 0 ? part : part.slice(0, eq);
      var value = eq < 0 ? '' : decodeURIComponent(part.slice(eq + 1));
      if (key === 'all') result.all = true;
      if (key === 'layer') result.layer = value;
      if (key === 'online') result.online = true;
      if (key === 'pan') result.pan = true;
      if (key === 'hover') result.hover = true;
      if (key === 'towns') result.towns = true;
    });
    return result;
  }

  function clamp(v, low, high) { return Math.max(low, Math.min(high, v)); }
  function radius(n) { return n === null ? 4 : clamp(2 + 2.5 * n, 2, 40); }
  // A link of weight 1 (width ln 2) is a line of one pixel, which canvases
  // draw much faster than a wider one; heavier links are wider.
  function lineWeight(w) { return w === null ? 1 : clamp(1 + 1.5 * (w - Math.LN2), 1, 12); }

  function element(tag, className, text) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function escapeHtml(text) {
    return String(text).replace(/[&<>"']/g, function (c) {
      return {'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;'}[c];
    });
  }

  function tooltip(name, desc) {
    var box = element('div', 'kestrin-tip');
    box.appendChild(element('strong', '', name));
    if (desc) box.appendChild(element('div', '', desc));
    return box;
  }

  function countLayers(group) {
    var n = 0;
    group.eachLayer(function () { n++; });
    return n;
  }

  function squaredDistanceToSegment(p, ax, ay, bx, by) {
    var dx = bx - ax, dy = by - ay;
    var length = dx * dx + dy * dy;
    var t = length === 0 ? 0 : clamp(((p.x - ax) * dx + (p.y - ay) * dy) / length, 0, 1);
    var x = ax + t * dx - p.x, y = ay + t * dy - p.y;
    return x * x + y * y;
  }

  // The network lines of a layer as one object of the canvas: all its lines
  // of one width are stroked as one path, so that 50,000 of them redraw
  // quickly. Pointing at a line shows its name and desc.
  var Network = L.Path.extend({
    options: {color: LINK, opacity: 0.4, fill: false, interactive: true, lineCap: 'round'},

    initialize: function (tracks, options) {
      L.setOptions(this, options);
      this._tracks = tracks;
      this._hit = -1;
      var widths = {};
      this._weights = tracks.map(function (track, i) {
        var weight = lineWeight(track[3]);
        (widths[weight] = widths[weight] || []).push(i);
        return weight;
      });
      this._groups = Object.keys(widths).map(function (w) { return {weight: Number(w), tracks: widths[w]}; });
      // A loop, not Math.max.apply: a call takes only so many arguments
      // (about 125,000 lines in Chromium), and a layer may have more lines.
      var maxWeight = 1;
      for (var w = 0; w < this._weights.length; w++) maxWeight = Math.max(maxWeight, this._weights[w]);
      this._maxWeight = maxWeight;
      this._drawn = 0;
      var bounds = L.latLngBounds([]);
      tracks.forEach(function (track) {
        for (var i = 0; i + 1 < track[0].length; i += 2) bounds.extend([track[0][i], track[0][i + 1]]);
      });
      this._bounds = bounds;
    },

    count: function () { return this._tracks.length; },
    // How many lines the last redraw stroked (those that cross the canvas).
    drawn: function () { return this._drawn; },
    hit: function () { return this._hit >= 0 ? this._tracks[this._hit] : null; },
    getBounds: function () { return this._bounds; },
    getCenter: function () { return this._bounds.getCenter(); },

    _tolerance: function (weight) { return weight / 2 + (this._renderer.options.tolerance || 0) + 1; },

    _project: function () {
      var map = this._map;
      var minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
      var boxes = this._boxes = new Float64Array(4 * this._tracks.length);
      this._px = this._tracks.map(function (track, t) {
        var flat = track[0], px = new Float64Array(flat.length);
        var x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
        for (var i = 0; i + 1 < flat.length; i += 2) {
          var p = map.latLngToLayerPoint([flat[i], flat[i + 1]]);
          px[i] = p.x;
          px[i + 1] = p.y;
          x0 = Math.min(x0, p.x); x1 = Math.max(x1, p.x);
          y0 = Math.min(y0, p.y); y1 = Math.max(y1, p.y);
        }
        boxes[4 * t] = x0; boxes[4 * t + 1] = y0; boxes[4 * t + 2] = x1; boxes[4 * t + 3] = y1;
        minX = Math.min(minX, x0); maxX = Math.max(maxX, x1);
        minY = Math.min(minY, y0); maxY = Math.max(maxY, y1);
        return px;
      });
      var pad = this._tolerance(this._maxWeight);
      this._pxBounds = this._px.length === 0 ? null : L.bounds([minX - pad, minY - pad], [maxX + pad, maxY + pad]);
    },

    _update: function () {},

    _empty: function () { return this._tracks.length === 0; },

    _updatePath: function () {
      var renderer = this._renderer;
      if (!renderer._drawing || this._empty()) return;
      var ctx = renderer._ctx, px = this._px, boxes = this._boxes;
      // Only the lines that cross the canvas are drawn.
      var view = renderer._bounds, pad = this._maxWeight;
      var left = view.min.x - pad, top = view.min.y - pad, right = view.max.x + pad, bottom = view.max.y + pad;
      var drawn = 0;
      if (ctx.setLineDash) ctx.setLineDash([]);
      ctx.globalAlpha = this.options.opacity;
      ctx.strokeStyle = this.options.color;
      ctx.lineCap = 'round';
      ctx.lineJoin = 'round';
      // Lines of one pixel go many to a path; wider ones each on their own,
      // since a stroked path of many crossing wide lines is slow to fill.
      this._groups.forEach(function (group) {
        var batch = group.weight <= 1 ? THIN_LINES_PER_PATH : 1;
        ctx.lineWidth = group.weight;
        for (var start = 0; start < group.tracks.length; start += batch) {
          ctx.beginPath();
          var end = Math.min(group.tracks.length, start + batch);
          for (var j = start; j < end; j++) {
            var t = group.tracks[j];
            if (boxes[4 * t] > right || boxes[4 * t + 2] < left || boxes[4 * t + 1] > bottom ||
                boxes[4 * t + 3] < top) continue;
            var p = px[t];
            ctx.moveTo(p[0], p[1]);
            for (var k = 2; k + 1 < p.length; k += 2) ctx.lineTo(p[k], p[k + 1]);
            drawn++;
          }
          ctx.stroke();
        }
      });
      this._drawn = drawn;
    },

    _containsPoint: function (p) {
      var best = -1, bestDistance = Infinity;
      if (this._pxBounds && this._pxBounds.contains(p)) {
        for (var i = 0; i < this._px.length; i++) {
          var q = this._px[i], reach = this._tolerance(this._weights[i]);
          for (var k = 0; k + 3 < q.length; k += 2) {
            var d = squaredDistanceToSegment(p, q[k], q[k + 1], q[k + 2], q[k + 3]);
            if (d <= reach * reach && d < bestDistance) {
              best = i;
              bestDistance = d;
            }
          }
        }
      }
      this._hit = best;
      return best >= 0;
    }
  });

  // One overlay per layer file; its circles and lines are made when it is
  // first switched on.
  var LazyGroup = L.LayerGroup.extend({
    initialize: function (build) {
      L.LayerGroup.prototype.initialize.call(this);
      this._build = build;
    },
    onAdd: function (map) {
      if (this._build) {
        var build = this._build;
        this._build = null;
        build(this);
      }
      L.LayerGroup.prototype.onAdd.call(this, map);
    }
  });

  function makeOverlay(layer, tracks, renderer) {
    var overlay = {layer: layer, tracks: tracks, network: null, circles: L.featureGroup(), built: false};
    overlay.group = new LazyGroup(function (group) {
      var network = overlay.network = new Network(tracks, {renderer: renderer});
      var shown = null;
      network.bindTooltip(function () {
        var track = network.hit();
        return track ? tooltip(track[1], track[2]) : '';
      }, {sticky: true});
      network.on('mousemove', function () {
        if (network.hit() !== shown && network.isTooltipOpen()) network.getTooltip().update();
        shown = network.hit();
      });
      layer.points.forEach(function (p) {
        var circle = L.circleMarker([p[0], p[1]], {
          renderer: renderer, radius: radius(p[5]), color: '#333333', weight: 0.6, opacity: 0.9,
          fillColor: p[4] || 'grey', fillOpacity: 0.85
        });
        circle.kestrin = p;
        overlay.circles.addLayer(circle);
      });
      overlay.circles.bindTooltip(function (circle) { return tooltip(circle.kestrin[2], circle.kestrin[3]); },
                                  {direction: 'top', offset: [0, -4]});
      group.addLayer(network);
      group.addLayer(overlay.circles);
      overlay.built = true;
    });
    return overlay;
  }

  function legendBlock(overlay) {
    var layer = overlay.layer;
    var block = element('section', 'kestrin-legend-layer');
    block.appendChild(element('h2', '', layer.file));
    block.appendChild(element('p', 'kestrin-legend-title', layer.title));
    var counts = {};
    layer.points.forEach(function (p) { var c = p[4] || 'grey'; counts[c] = (counts[c] || 0) + 1; });
    var list = element('ul');
    var named = {};
    function entry(colour, label) {
      var item = element('li');
      var swatch = element('span', 'kestrin-swatch');
      swatch.style.backgroundColor = colour;
      item.appendChild(swatch);
      item.appendChild(element('span', 'kestrin-label', label));
      item.appendChild(element('span', 'kestrin-count', String(counts[colour] || 0)));
      list.appendChild(item);
    }
    layer.legend.forEach(function (e) { named[e[0]] = true; entry(e[0], e[1]); });
    Object.keys(counts).forEach(function (c) { if (!named[c]) entry(c, c); });
    block.appendChild(list);
    layer.notes.forEach(function (note) { block.appendChild(element('p', 'kestrin-note', note)); });
    return block;
  }

  // The outlines are made for a globe: a ring that crosses the 180th
  // meridian jumps between +180 and -180 there. On the flat map such a ring
  // is made continuous (its longitudes go past 180) and cut at the meridian;
  // the part beyond it moves a world over, to the other edge of the map. A
  // ring around a pole (Antarctica) is left as it is.
  function unwrapRing(ring) {
    var out = [ring[0]];
    var shift = 0;
    for (var i = 1; i < ring.length; i++) {
      var step = ring[i][0] - ring[i - 1][0];
      if (step > 180) shift -= 360;
      if (step < -180) shift += 360;
      out.push([ring[i][0] + shift, ring[i][1]]);
    }
    return shift === 0 ? out : ring;
  }

  // The part of a closed ring west (west = true) or east of longitude `at`.
  function cutRing(ring, at, west) {
    var out = [];
    function inside(p) { return west ? p[0] <= at : p[0] >= at; }
    for (var i = 0; i + 1 < ring.length; i++) {
      var a = ring[i], b = ring[i + 1];
      if (inside(a)) out.push(a);
      if (inside(a) !== inside(b)) out.push([at, a[1] + (at - a[0]) * (b[1] - a[1]) / (b[0] - a[0])]);
    }
    if (out.length > 0) out.push(out[0]);
    return out;
  }

  function cutPolygon(rings, at, west, by) {
    var cut = [];
    rings.forEach(function (ring) {
      var part = cutRing(ring, at, west).map(function (p) { return [p[0] + by, p[1]]; });
      if (part.length >= 4) cut.push(part);
    });
    return cut;
  }

  function flatOutlines(countries) {
    countries.features.forEach(function (feature) {
      var g = feature.geometry;
      if (!g || (g.type !== 'Polygon' && g.type !== 'MultiPolygon')) return;
      var polygons = g.type === 'Polygon' ? [g.coordinates] : g.coordinates;
      var flat = [];
      polygons.forEach(function (polygon) {
        var rings = polygon.map(unwrapRing);
        var west = Infinity, east = -Infinity;
        rings.forEach(function (ring) {
          ring.forEach(function (p) { west = Math.min(west, p[0]); east = Math.max(east, p[0]); });
        });
        var parts = [rings];
        if (east > 180) parts = [cutPolygon(rings, 180, true, 0), cutPolygon(rings, 180, false, -360)];
        if (west < -180) parts = [cutPolygon(rings, -180, false, 0), cutPolygon(rings, -180, true, 360)];
        parts.forEach(function (part) { if (part.length > 0) flat.push(part); });
      });
      feature.geometry = {type: 'MultiPolygon', coordinates: flat};
    });
    return countries;
  }

  function canvasOf(map, pane) { return map.getPane(pane).querySelector('canvas'); }

  // The canvas pixel under a container point of the map, as [r, g, b, a].
  function pixelAt(map, canvas, point) {
    if (!canvas) return null;
    var mapBox = map.getContainer().getBoundingClientRect();
    var box = canvas.getBoundingClientRect();
    var x = Math.floor((point.x + mapBox.left - box.left) * canvas.width / box.width);
    var y = Math.floor((point.y + mapBox.top - box.top) * canvas.height / box.height);
    if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) return null;
    return Array.prototype.slice.call(canvas.getContext('2d').getImageData(x, y, 1, 1).data);
  }

  // How many pixels of the outline canvas inside the map's view are land.
  function landPixels(map, canvas) {
    if (!canvas || canvas.width === 0) return {land: 0, total: 0};
    var mapBox = map.getContainer().getBoundingClientRect();
    var box = canvas.getBoundingClientRect();
    var sx = canvas.width / box.width, sy = canvas.height / box.height;
    var x0 = Math.max(0, Math.floor((mapBox.left - box.left) * sx));
    var y0 = Math.max(0, Math.floor((mapBox.top - box.top) * sy));
    var x1 = Math.min(canvas.width, Math.ceil((mapBox.right - box.left) * sx));
    var y1 = Math.min(canvas.height, Math.ceil((mapBox.bottom - box.top) * sy));
    if (x1 <= x0 || y1 <= y0) return {land: 0, total: 0};
    var pixels = canvas.getContext('2d').getImageData(x0, y0, x1 - x0, y1 - y0).data;
    var land = 0;
    for (var i = 0; i < pixels.length; i += 4) {
      if (Math.abs(pixels[i] - LAND[0]) <= 2 && Math.abs(pixels[i + 1] - LAND[1]) <= 2 &&
          Math.abs(pixels[i + 2] - LAND[2]) <= 2 && pixels[i + 3] === 255) land++;
    }
    return {land: land, total: pixels.length / 4};
  }

  function start() {
    var data = JSON.parse(document.getElementById('kestrin-data').textContent);
    var topology = JSON.parse(document.getElementById('kestrin-countries').textContent);
    var wanted = options();

    var map = L.map('map', {preferCanvas: true, zoomSnap: 0.25, minZoom: 1, worldCopyJump: false});
    map.createPane('countries');
    map.getPane('countries').style.zIndex = 250;
    var countries = flatOutlines(topojson.feature(topology, topology.objects.countries));
    var outlines = L.geoJSON(countries, {
      pane: 'countries', renderer: L.canvas({pane: 'countries', padding: 0.5}), interactive: false,
      style: {color: BORDER, weight: 0.7, fillColor: LAND_CSS, fillOpacity: 1},
      attribution: 'Country outlines: Natural Earth'
    });
    var tiles = L.tileLayer(TILES, {
      maxZoom: 19,
      attribution: '&copy; <a href="https://www.openstreetmap.org/copyright">OpenStreetMap</a> contributors'
    });
    var tileCounts = {requested: 0, failed: 0};
    tiles.on('tileloadstart', function () { tileCounts.requested++; });
    tiles.on('tileerror', function () { tileCounts.failed++; });
    (wanted.online ? tiles : outlines).addTo(map);

    var renderer = L.canvas({tolerance: 2});
    var overlays = data.layers.map(function (layer) {
      return makeOverlay(layer, layer.network >= 0 ? data.networks[layer.network] : [], renderer);
    });

    var bounds = L.latLngBounds([]);
    data.layers.forEach(function (layer) {
      layer.points.forEach(function (p) { bounds.extend([p[0], p[1]]); });
    });
    if (!bounds.isValid()) {
      map.setView([20, 0], 2);
    } else if (bounds.getNorthEast().equals(bounds.getSouthWest())) {
      map.setView(bounds.getCenter(), 6);
    } else {
      map.fitBounds(bounds, {padding: [24, 24], maxZoom: 9});
    }

    var shown = overlays.filter(function (o, i) {
      if (wanted.all) return true;
      if (wanted.layer !== null) return o.layer.file === wanted.layer;
      return i === 0;
    });
    shown.forEach(function (o) { o.group.addTo(map); });

    var baseLayers = {'Country outlines (offline)': outlines, 'OpenStreetMap tiles (online)': tiles};
    var overlayLayers = {};
    overlays.forEach(function (o) {
      var label = escapeHtml(o.layer.file) + ' <span class="kestrin-list-count">' + o.layer.points.length +
                  ' towns, ' + o.tracks.length + ' lines</span>';
      overlayLayers[label] = o.group;
    });
    L.control.layers(baseLayers, overlayLayers, {collapsed: false, position: 'topright'}).addTo(map);
    L.control.scale({imperial: false}).addTo(map);

    var legend = L.control({position: 'bottomright'});
    legend.onAdd = function () {
      this._box = element('div', 'kestrin-legend');
      L.DomEvent.disableScrollPropagation(this._box);
      L.DomEvent.disableClickPropagation(this._box);
      return this._box;
    };
    legend.update = function () {
      var box = this._box;
      while (box.firstChild) box.removeChild(box.firstChild);
      overlays.forEach(function (o) { if (map.hasLayer(o.group)) box.appendChild(legendBlock(o)); });
      box.style.display = box.firstChild ? '' : 'none';
    };
    legend.addTo(map);
    legend.update();
    map.on('overlayadd overlayremove', function () { legend.update(); });

    if (data.problemCount > 0) {
      var problems = L.control({position: 'bottomleft'});
      problems.onAdd = function () {
        var box = element('details', 'kestrin-problems');
        box.appendChild(element('summary', '', data.problemCount + (data.problemCount === 1 ? ' line' : ' lines') +
                                                 ' of the layer files left out'));
        var list = element('ul');
        data.problems.forEach(function (m) { list.appendChild(element('li', '', m)); });
        if (data.problems.length < data.problemCount) list.appendChild(element('li', '', '...'));
        box.appendChild(list);
        L.DomEvent.disableScrollPropagation(box);
        L.DomEvent.disableClickPropagation(box);
        return box;
      };
      problems.addTo(map);
    }
    var built = performance.now();

    function pans() {
      var times = [];
      var steps = [[300, 120], [-300, -120], [-250, 200], [250, -200], [400, 0], [-400, 0]];
      // Reading a pixel back makes the canvases finish drawing, so the
      // time is that of the whole redraw.
      function flush() {
        [canvasOf(map, 'overlayPane'), canvasOf(map, 'countries')].forEach(function (c) {
          if (c) c.getContext('2d').getImageData(0, 0, 1, 1);
        });
      }
      steps.forEach(function (offset) {
        var t = performance.now();
        map.panBy(offset, {animate: false});
        flush();
        times.push(performance.now() - t);
      });
      [1, -1, 1, -1].forEach(function (dz) {
        var t = performance.now();
        map.setZoom(map.getZoom() + dz, {animate: false});
        flush();
        times.push(performance.now() - t);
      });
      return times;
    }

    // Points the mouse at a town and then at a line, as a reader would, and
    // gives what the tooltips said: [name, desc] each, or null.
    function hover(done) {
      var target = shown[0];
      var canvas = canvasOf(map, 'overlayPane');
      if (!target || !canvas) return done(null);
      function pointAt(p) {
        var box = map.getContainer().getBoundingClientRect();
        canvas.dispatchEvent(new MouseEvent('mousemove', {clientX: box.left + p.x, clientY: box.top + p.y, bubbles: true}));
      }
      // The tooltip opened last (a closed one fades out for a moment).
      function tip() {
        var all = document.querySelectorAll('.leaflet-tooltip');
        var t = all.length ? all[all.length - 1] : null;
        if (!t) return null;
        var desc = t.querySelector('.kestrin-tip > div');
        return [t.querySelector('strong').textContent, desc ? desc.textContent : ''];
      }
      var result = {town: null, line: null};
      var point = target.layer.points[0], track = target.tracks[0];
      if (point) pointAt(map.latLngToContainerPoint([point[0], point[1]]));
      setTimeout(function () {
        if (point) result.town = tip();
        if (track) {
          var a = map.latLngToContainerPoint([track[0][0], track[0][1]]);
          var b = map.latLngToContainerPoint([track[0][2], track[0][3]]);
          pointAt(a.add(b).divideBy(2));
        }
        setTimeout(function () {
          if (track) result.line = tip();
          done(result);
        }, 100);
      }, 100);
    }

    function measure() {
      var drawn = performance.now();
      var stats = {layers: {}, base: {}, tiles: tileCounts, timing: {build: built - started, draw: drawn - started}};
      var overlayCanvas = canvasOf(map, 'overlayPane');
      overlays.forEach(function (o) {
        var s = {shown: map.hasLayer(o.group), built: o.built, circles: countLayers(o.circles), lines: o.network ? o.network.count() : 0,
                 linesDrawn: o.network ? o.network.drawn() : 0, colors: {}};
        o.circles.eachLayer(function (c) { s.colors[c.options.fillColor] = (s.colors[c.options.fillColor] || 0) + 1; });
        var first = null;
        o.circles.eachLayer(function (c) { if (first === null) first = c; });
        if (first !== null) {
          s.first = {name: first.kestrin[2], color: first.options.fillColor};
          if (s.shown) s.first.pixel = pixelAt(map, overlayCanvas, map.latLngToContainerPoint(first.getLatLng()));
        }
        if (wanted.towns && s.shown) {
          var countriesCanvas = canvasOf(map, 'countries');
          s.towns = [];
          o.circles.eachLayer(function (c) {
            var at = map.latLngToContainerPoint(c.getLatLng());
            s.towns.push({name: c.kestrin[2], lat: c.getLatLng().lat, lng: c.getLatLng().lng,
                          pixel: pixelAt(map, overlayCanvas, at), base: pixelAt(map, countriesCanvas, at)});
          });
        }
        var track = o.tracks[0];
        if (s.shown && track) {
          var a = map.latLngToContainerPoint([track[0][0], track[0][1]]);
          var b = map.latLngToContainerPoint([track[0][2], track[0][3]]);
          s.firstLine = {pixel: pixelAt(map, overlayCanvas, a.add(b).divideBy(2))};
        }
        stats.layers[o.layer.file] = s;
      });
      var land = map.hasLayer(outlines) ? landPixels(map, canvasOf(map, 'countries')) : {land: 0, total: 0};
      stats.base = {shown: map.hasLayer(outlines), countries: countLayers(outlines), landPixels: land.land,
                    viewPixels: land.total, drawn: land.total > 0 && land.land > land.total / 100};
      if (wanted.pan) stats.timing.pans = pans();
      if (!wanted.hover) return finish(stats);
      hover(function (tips) {
        stats.hover = tips;
        finish(stats);
      });
    }

    function finish(stats) {
      stats.title = document.title;
      stats.images = document.querySelectorAll('img').length;
      stats.scripts = document.querySelectorAll('script').length;
      stats.resources = performance.getEntriesByType('resource').map(function (e) { return e.name; });
      writeStats(stats);
    }
    requestAnimationFrame(function () { requestAnimationFrame(measure); });
  }

  try {
    start();
  } catch (e) {
    // Said on the page, not left blank.
    var box = element('p', 'kestrin-failed', 'The map could not be drawn: ' + String(e && e.message || e));
    document.body.insertBefore(box, document.body.firstChild);
    writeStats({error: String(e && e.stack || e)});
  }
}());

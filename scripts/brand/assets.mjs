// Builds the committed asset set under app/assets/ from registry packages:
//   - fonts/  Inter and Plus Jakarta Sans, static TTFs (OFL), from the npm packages
//             @expo-google-fonts/inter and @expo-google-fonts/plus-jakarta-sans
//   - icons/  Material Icons SVGs (Apache-2.0) from @material-design-icons/svg:
//             "<name>.svg" is the filled style, "<name>_outlined.svg" the outlined one
//   - logo.png, logo-white.png (+ @2x, and the SVG they are drawn from) and
//     appicon/korvid-<size>.png, drawn here as SVG
//             (text turned into outlines with opentype.js) and rasterised by rsvg-convert
//   - korvid.qrc listing all of it under the resource prefix "/assets"
//
// Run it through scripts/brand/generate, which installs the packages into a scratch
// folder outside the repository and points BRAND_NODE_DIR at it.

import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');
const assets = path.join(repo, 'app', 'assets');
const nodeDir = process.env.BRAND_NODE_DIR ?? '/tmp/korvid-brand';
const modules = path.join(nodeDir, 'node_modules');
const require = createRequire(path.join(nodeDir, 'package.json'));
const opentype = require('opentype.js');

// ---------------------------------------------------------------- colours
const BLUE = '#1D47B0';
const NAVY = '#141B4D';
const RED = '#E3121B';
const WHITE = '#FFFFFF';

// ---------------------------------------------------------------- fonts
const WEIGHTS = [
  ['400Regular', 'Regular'],
  ['500Medium', 'Medium'],
  ['600SemiBold', 'SemiBold'],
  ['700Bold', 'Bold'],
  ['800ExtraBold', 'ExtraBold'],
];
const FAMILIES = [
  {pkg: '@expo-google-fonts/inter', src: 'Inter', out: 'Inter'},
  {pkg: '@expo-google-fonts/plus-jakarta-sans', src: 'PlusJakartaSans', out: 'PlusJakartaSans'},
];

function copyFonts() {
  const dir = path.join(assets, 'fonts');
  fs.rmSync(dir, {recursive: true, force: true});
  fs.mkdirSync(dir, {recursive: true});
  const files = [];
  for (const fam of FAMILIES) {
    const pkgDir = path.join(modules, fam.pkg);
    for (const [folder, style] of WEIGHTS) {
      const name = `${fam.out}-${style}.ttf`;
      fs.copyFileSync(path.join(pkgDir, folder, `${fam.src}_${folder}.ttf`), path.join(dir, name));
      files.push(`fonts/${name}`);
    }
    fs.copyFileSync(path.join(pkgDir, 'LICENSE_FONT'), path.join(dir, `${fam.out}-OFL.txt`));
  }
  return files;
}

// ---------------------------------------------------------------- icons
// Every symbol the screens name, plus the everyday ones of a desktop UI.
// Both the filled and the outlined style are copied for each name.
const ICONS = [
  // page blocks and the sign-in frame
  'cloud_off', 'assignment_turned_in', 'videocam', 'family_restroom', 'north_east', 'south_east',
  'visibility', 'visibility_off', 'error_outline', 'info', 'warning',
  // shell: sidebar entries, top bar, child banner
  'dashboard', 'space_dashboard', 'notifications', 'notifications_active', 'notifications_none',
  'apartment', 'workspace_premium', 'military_tech', 'people', 'group', 'groups', 'history',
  'co_present', 'assignment', 'quiz', 'calendar_month', 'manage_accounts', 'refresh',
  'verified_user', 'gpp_good', 'lock', 'lock_open', 'logout', 'login', 'child_care', 'face',
  'escalator_warning', 'menu', 'expand_more', 'expand_less', 'arrow_drop_down',
  // registration
  'school', 'fact_check', 'chevron_right', 'chevron_left', 'upload_file', 'upload', 'check_circle',
  'check_circle_outline',
  // learner home and dashboards
  'event_busy', 'meeting_room', 'videocam_off', 'inbox', 'auto_awesome', 'rate_review',
  'how_to_reg', 'insights', 'query_stats', 'badge', 'flag', 'outlined_flag', 'mark_email_unread',
  'bar_chart', 'pie_chart', 'leaderboard', 'trending_up', 'trending_down',
  // assignments, hand-in, exams, live classes, alerts
  'attach_file', 'undo', 'close', 'send', 'play_arrow', 'cancel', 'highlight_off',
  'radio_button_unchecked', 'radio_button_checked', 'timer', 'sensors', 'podcasts', 'open_in_new',
  'done_all', 'done', 'task_alt', 'download', 'file_download', 'file_open', 'description',
  'insert_drive_file', 'picture_as_pdf', 'image', 'hourglass_empty', 'schedule',
  // children, account, invoices
  'receipt', 'receipt_long', 'desktop_windows', 'devices', 'computer', 'laptop', 'smartphone',
  'language', 'public', 'open_in_browser', 'help', 'help_outline', 'help_center',
  'person', 'person_outline', 'account_circle', 'payments', 'account_balance_wallet',
  // administration
  'pending_actions', 'block', 'do_not_disturb_on', 'restart_alt', 'search', 'event',
  'event_available', 'event_note', 'admin_panel_settings', 'supervisor_account', 'verified',
  'person_add', 'filter_list', 'sort',
  // general
  'home', 'arrow_back', 'arrow_forward', 'arrow_upward', 'arrow_downward', 'check', 'add',
  'remove', 'edit', 'delete', 'more_vert', 'settings', 'sync', 'wifi_off', 'mail', 'mail_outline',
  'email', 'phone', 'location_on', 'key', 'password', 'today', 'date_range', 'calendar_today',
  'class', 'local_library', 'menu_book', 'campaign', 'cast_for_education', 'content_copy',
  'shield', 'emoji_events', 'history_edu', 'edit_note',
];

function copyIcons() {
  const src = path.join(modules, '@material-design-icons', 'svg');
  const dir = path.join(assets, 'icons');
  fs.rmSync(dir, {recursive: true, force: true});
  fs.mkdirSync(dir, {recursive: true});
  const files = [];
  for (const name of [...new Set(ICONS)].sort()) {
    for (const [style, suffix] of [['filled', ''], ['outlined', '_outlined']]) {
      const from = path.join(src, style, `${name}.svg`);
      if (!fs.existsSync(from)) throw new Error(`icon ${style}/${name} not in the package`);
      fs.copyFileSync(from, path.join(dir, `${name}${suffix}.svg`));
      files.push(`icons/${name}${suffix}.svg`);
    }
  }
  fs.copyFileSync(path.join(src, 'LICENSE'), path.join(dir, 'LICENSE'));
  return files;
}

// ---------------------------------------------------------------- logos
let wordFont = null; // loaded once the fonts have been copied

// The word as outlines: cap height `cap`, baseline at y, starting at x, with tracking
// given in em.
function wordPath(text, x, y, cap, tracking) {
  wordFont ??= opentype.loadSync(path.join(assets, 'fonts', 'PlusJakartaSans-ExtraBold.ttf'));
  const size = cap * wordFont.unitsPerEm / wordFont.tables.os2.sCapHeight;
  const scale = size / wordFont.unitsPerEm;
  const glyphs = wordFont.stringToGlyphs(text);
  let d = '';
  let pen = x;
  glyphs.forEach((g, i) => {
    d += g.getPath(pen, y, size).toPathData(2);
    pen += g.advanceWidth * scale + tracking * size;
    if (i + 1 < glyphs.length) pen += wordFont.getKerningValue(g, glyphs[i + 1]) * scale;
  });
  return {d, right: pen - tracking * size};
}

// The mark: a rounded tile holding a geometric "K" whose upper arm rises to a red spark.
function mark(dark, ox = 0, oy = 0, id = 'm') {
  const tile = dark
      ? `<rect x="${ox}" y="${oy}" width="64" height="64" rx="16" fill="${WHITE}"/>`
      : `<rect x="${ox}" y="${oy}" width="64" height="64" rx="16" fill="url(#${id}g)"/>`;
  const ink = dark ? BLUE : WHITE;
  const defs = dark ? '' : `<defs><linearGradient id="${id}g" x1="0" y1="0" x2="1" y2="1">` +
      `<stop offset="0" stop-color="${BLUE}"/><stop offset="1" stop-color="${NAVY}"/>` +
      `</linearGradient></defs>`;
  const t = (x, y) => `${(ox + x).toFixed(2)} ${(oy + y).toFixed(2)}`;
  return defs + tile +
      `<g fill="none" stroke="${ink}" stroke-width="7.5" stroke-linecap="round" ` +
      `stroke-linejoin="round">` +
      `<path d="M${t(21, 17)}V${oy + 47}"/>` +
      `<path d="M${t(22, 38)}L${t(37, 23)}"/>` +
      `<path d="M${t(29, 31)}L${t(42.5, 47)}"/>` +
      `</g><circle cx="${ox + 44.5}" cy="${oy + 16.5}" r="5.25" fill="${RED}"/>`;
}

function logoSvg(dark) {
  const word = wordPath('KORVID', 82, 45, 26, 0.04);
  const width = Math.ceil(word.right + 1);
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="64" ` +
      `viewBox="0 0 ${width} 64">` + mark(dark) +
      `<path fill="${dark ? WHITE : NAVY}" d="${word.d}"/></svg>\n`;
}

function markSvg() {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">` +
      mark(false) + `</svg>\n`;
}

function rasterise(svgFile, pngFile, height) {
  execFileSync('rsvg-convert', ['--height', String(height), '--keep-aspect-ratio',
                                '--output', pngFile, svgFile]);
}

function drawLogos() {
  const files = [];
  const sources = [
    ['logo', logoSvg(false)],
    ['logo-white', logoSvg(true)],
    ['mark', markSvg()],
  ];
  for (const [name, svg] of sources) fs.writeFileSync(path.join(here, `${name}.svg`), svg);
  for (const name of ['logo', 'logo-white']) {
    const svg = path.join(here, `${name}.svg`);
    rasterise(svg, path.join(assets, `${name}.png`), 64);
    rasterise(svg, path.join(assets, `${name}@2x.png`), 128);
    // The vector source too: the program draws the logo from it at the size on screen.
    fs.copyFileSync(svg, path.join(assets, `${name}.svg`));
    files.push(`${name}.png`, `${name}@2x.png`, `${name}.svg`);
  }
  const iconDir = path.join(assets, 'appicon');
  fs.rmSync(iconDir, {recursive: true, force: true});
  fs.mkdirSync(iconDir, {recursive: true});
  for (const size of [16, 24, 32, 48, 64, 128, 256]) {
    rasterise(path.join(here, 'mark.svg'), path.join(iconDir, `korvid-${size}.png`), size);
    files.push(`appicon/korvid-${size}.png`);
  }
  return files;
}

// ---------------------------------------------------------------- resource file
function writeQrc(files) {
  const lines = [
    '<!DOCTYPE RCC>',
    '<!-- Generated by scripts/brand/assets.mjs. Runtime paths are ":/assets/<file>",',
    '     for example ":/assets/icons/cloud_off.svg", ":/assets/fonts/Inter-Regular.ttf",',
    '     ":/assets/logo.png". -->',
    '<RCC version="1.0">',
    '  <qresource prefix="/assets">',
    ...files.map((f) => `    <file>${f}</file>`),
    '  </qresource>',
    '</RCC>',
  ];
  fs.writeFileSync(path.join(assets, 'korvid.qrc'), lines.join('\n') + '\n');
}

const files = [...copyFonts(), ...copyIcons(), ...drawLogos()];
writeQrc(files);
console.log(`wrote ${files.length} assets and app/assets/korvid.qrc`);

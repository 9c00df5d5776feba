import { render } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { Avatar } from '../shared/avatar.jsx';
import { ApiList, ApiEditor } from './pages/apis.jsx';
import { ApiHealth } from './pages/health.jsx';
import { COMMANDS, ContentPage, MESSAGES } from './pages/content.jsx';
import { Embed } from './pages/embed.jsx';
import { Insights } from './pages/insights.jsx';
import { Login } from './pages/login.jsx';
import { Profile } from './pages/profile.jsx';
import { Site } from './pages/site.jsx';
import { Transfer } from './pages/transfer.jsx';
import { call, dropToken, onExpired, read, token } from './session.js';
import { Toasts } from './toasts.jsx';
import { mayLeave } from './unsaved.js';
import '../shared/base.css';
import './admin.css';

const HOME = '/messages';
const NAV = [
  ['/messages', '默认消息'],
  ['/commands', '指令'],
  ['/apis', '自定义接口'],
  ['/insights', '用户提问'],
  ['/profile', '个人资料'],
  ['/site', '站点设置'],
  ['/transfer', '导入导出'],
  ['/embed', '嵌入网站'],
];

function route() {
  return location.hash.replace(/^#/, '') || HOME;
}

// The route on screen. Following a link away from unsaved changes asks first; when the answer
// is no, the address goes back to the page still shown.
let shown = route();
let forced = false;

function go(hash, { force = false } = {}) {
  if (location.hash === hash) return;
  forced = force;
  location.hash = hash;
}

function useRoute() {
  const [current, setCurrent] = useState(shown);
  useEffect(() => {
    const changed = () => {
      const next = route();
      if (next === shown) return;
      if (!forced && !mayLeave()) {
        history.replaceState(null, '', `#${shown}`);
        return;
      }
      forced = false;
      shown = next;
      setCurrent(next);
    };
    addEventListener('hashchange', changed);
    return () => removeEventListener('hashchange', changed);
  }, []);
  return current;
}

// Sign-in is shown whatever the forms hold: without a session nothing could be saved.
function toLogin(back) {
  go(`#/login${back && !back.startsWith('/login') ? `?back=${encodeURIComponent(back)}` : ''}`, { force: true });
}

// Any answer 40100 ends the session and leads to sign-in, remembering the page.
onExpired(() => {
  if (!route().startsWith('/login')) toLogin(route());
});

function page(path, setInfo, go) {
  if (path === '/messages') return <ContentPage key="messages" config={MESSAGES} />;
  if (path === '/commands') return <ContentPage key="commands" config={COMMANDS} />;
  if (path === '/apis') return <ApiList />;
  if (path === '/apis/health') return <ApiHealth />;
  if (path === '/insights') return <Insights />;
  const api = path.match(/^\/apis\/(new|\d+)$/);
  if (api) return <ApiEditor key={api[1]} id={api[1]} go={go} />;
  if (path === '/profile') return <Profile onInfo={setInfo} />;
  if (path === '/site') return <Site />;
  if (path === '/transfer') return <Transfer />;
  if (path === '/embed') return <Embed />;
  return <p class="card">没有这个页面。<a href={`#${HOME}`}>回到首页</a></p>;
}

function Shell({ path }) {
  const [info, setInfo] = useState(null);
  const [menuOpen, setMenuOpen] = useState(false);
  useEffect(() => {
    read('/admin/info').then((data) => setInfo(data.info), () => {});
  }, []);
  useEffect(() => setMenuOpen(false), [path]);
  async function logout() {
    if (!mayLeave()) return;
    await call('POST', '/admin/logout').catch(() => {});
    dropToken();
    toLogin('');
  }
  const section = '/' + path.split('/')[1];
  const profile = info && info.profile;
  return (
    <div class="shell">
      <header class="topbar">
        <a class="brand" href={`#${HOME}`}>管理后台</a>
        {/* On a phone the menu folds into this button; wider screens show it in the bar. */}
        <button class="btn btn-text menu-toggle" type="button" aria-expanded={menuOpen ? 'true' : 'false'}
          aria-controls="main-menu" onClick={() => setMenuOpen(!menuOpen)}>
          <span class="menu-icon" aria-hidden="true" />菜单
        </button>
        <div id="main-menu" class={`menu${menuOpen ? ' open' : ''}`}>
          <nav aria-label="主菜单">
            {NAV.map(([to, label]) => (
              <a key={to} href={`#${to}`} class={section === to ? 'active' : ''}
                aria-current={section === to ? 'page' : undefined}>{label}</a>
            ))}
          </nav>
          <div class="who">
            {profile && <Avatar class="avatar-small" url={profile.avatar_url} name={profile.nickname} />}
            <span data-test="admin-name">{(profile && profile.nickname) || (info && info.account) || ''}</span>
            <a class="btn btn-text" href="/" target="_blank" rel="noopener noreferrer">聊天页面</a>
            <button class="btn btn-text" type="button" onClick={logout}>退出</button>
          </div>
        </div>
      </header>
      <main class="content">{page(path, setInfo, go)}</main>
      <Toasts />
    </div>
  );
}

function App() {
  const current = useRoute();
  const [path, query] = current.split('?');
  const signedIn = !!token();
  useEffect(() => {
    if (!signedIn && path !== '/login') toLogin(current);
  }, [signedIn, current]);
  if (path === '/login' || !signedIn) {
    const back = new URLSearchParams(query || '').get('back') || '';
    return <Login back={back} onSignedIn={(to) => go(`#${to || HOME}`, { force: true })} />;
  }
  return <Shell path={path} />;
}

render(<App />, document.getElementById('app'));

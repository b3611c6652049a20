// The entry of the web application: the window's error hooks, then the frame with every screen.
// Calls no command itself.
// The screens are registered in ./pages.tsx; the frame is ./frame/App.tsx.
import { createRoot } from 'react-dom/client';
import './index.css';
import { App } from './frame/App';
import { ErrorBoundary, installWindowErrorHooks } from './frame/ErrorBoundary';
import { screens } from './pages';

installWindowErrorHooks();

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <ErrorBoundary>
      <App screens={screens} />
    </ErrorBoundary>,
  );
}
